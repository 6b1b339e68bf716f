// A tiny X client for the shell's X tests.
//   x11_client strut RIGHT TOP   maps a dock window that reserves RIGHT pixels at the right
//                                edge and TOP at the top, which shrinks the work area
//   x11_client grab              holds Ctrl+Alt+Space, as another program might
//   x11_client window NAME       maps an ordinary 300×200 window titled NAME (an editor, say)
// Prints "ready" once the change is in place and stays until it is killed.
//   x11_client composited        prints "yes" when a compositing manager runs on the screen,
//                                else "no", and exits
//   x11_client desktop RRGGBB    paints the desktop (the root window) in one colour, and exits
//   x11_client watch X Y W H MS  prints "ready", then looks at that part of the screen as often as
//                                it can for MS milliseconds and prints the largest share (0 to 1)
//                                of black pixels any one look saw, and exits
//   x11_client damage TITLE SECONDS
//                                counts what is drawn into the top-level window titled TITLE
//                                over SECONDS: prints "frames N pixels P" (damage reports and
//                                the area they cover, each pixel once per report), and exits

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <poll.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool failed = false;
int note_error(Display*, XErrorEvent*) {
  failed = true;
  return 0;
}

[[noreturn]] void stay(Display* display) {
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

int strut(Display* display, long right, long top) {
  const int screen = DefaultScreen(display);
  const long width = DisplayWidth(display, screen);
  const long height = DisplayHeight(display, screen);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 1, 1, 0, 0, 0);
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  // left, right, top, bottom, then the start and end of each edge's extent
  const long partial[12] = {0, right, top, 0, 0, 0, 0, height - 1, 0, width - 1, 0, 0};
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(partial), 12);
  const long plain[4] = {0, right, top, 0};
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(plain), 4);
  XMapWindow(display, window);
  XSync(display, False);
  stay(display);
}

int grab(Display* display) {
  XSetErrorHandler(note_error);
  const auto keycode = static_cast<int>(XKeysymToKeycode(display, XK_space));
  for (const unsigned int lock : {0U, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                                  static_cast<unsigned>(LockMask | Mod2Mask)}) {
    XGrabKey(display, keycode, ControlMask | Mod1Mask | lock, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(display, False);
  if (failed) {
    std::fputs("x11_client: Ctrl+Alt+Space is taken\n", stderr);
    return 1;
  }
  stay(display);
}

int window(Display* display, const char* name) {
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 300, 200, 0, 0, WhitePixel(display, screen));
  XStoreName(display, window, name);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(display, window, &hints);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  XSync(display, False);
  stay(display);
}

int composited(Display* display) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const bool owned = XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
  std::puts(owned ? "yes" : "no");
  return 0;
}

// A compositing manager draws the desktop from the root pixmap named by _XROOTPMAP_ID, so the
// colour goes into such a pixmap, which is kept when this client exits.
int desktop(Display* display, const std::string& hex) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
  const auto height = static_cast<unsigned>(DisplayHeight(display, screen));
  const Pixmap pixmap = XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XSetForeground(display, gc, std::stoul(hex, nullptr, 16));
  XFillRectangle(display, pixmap, gc, 0, 0, width, height);
  XFreeGC(display, gc);
  XChangeProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pixmap), 1);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XSetCloseDownMode(display, RetainPermanent);
  XSync(display, False);
  return 0;
}

// Black is what X shows of a window that nothing has drawn yet.
int watch(Display* display, int x, int y, unsigned width, unsigned height, long milliseconds) {
  const Window root = DefaultRootWindow(display);
  std::puts("ready");
  std::fflush(stdout);
  double worst = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    long black = 0;
    for (unsigned row = 0; row < height; row += 2) {
      for (unsigned column = 0; column < width; column += 2) {
        if ((XGetPixel(image, static_cast<int>(column), static_cast<int>(row)) & 0xf0f0f0) == 0) ++black;
      }
    }
    // Every second pixel of every second row was looked at.
    const unsigned long looked = static_cast<unsigned long>((width + 1U) / 2U) * ((height + 1U) / 2U);
    worst = std::max(worst, static_cast<double>(black) / static_cast<double>(looked));
    XDestroyImage(image);
  }
  std::printf("%.3f\n", worst);
  return 0;
}

// The client window titled `title` below `parent` (the window manager's frame holds it), or None.
Window find_titled(Display* display, Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return parent;
  }
  Window root = None;
  Window up = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) found = find_titled(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// Every drawing into the window (its inner windows included) arrives as one or more rectangles;
// a frame's worth of rectangles comes in one burst, ended by a report whose `more` is false.
int damage(Display* display, const std::string& title, double seconds) {
  int event_base = 0;
  int error_base = 0;
  if (XDamageQueryExtension(display, &event_base, &error_base) == 0) {
    std::fputs("x11_client: the X server has no DAMAGE extension\n", stderr);
    return 2;
  }
  const Window window = find_titled(display, DefaultRootWindow(display), title);
  if (window == None) {
    std::fprintf(stderr, "x11_client: no window titled %s\n", title.c_str());
    return 1;
  }
  XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long long frames = 0;
  long long pixels = 0;
  pollfd watched{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != event_base + XDamageNotify) continue;
      const auto& report = reinterpret_cast<const XDamageNotifyEvent&>(event);
      pixels += static_cast<long long>(report.area.width) * report.area.height;
      if (report.more == False) ++frames;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    poll(&watched, 1, static_cast<int>(left.count()));
  }
  std::printf("frames %lld pixels %lld\n", frames, pixels);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x11_client: cannot open the display\n", stderr);
    return 2;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "strut" && argc == 4) return strut(display, std::atol(argv[2]), std::atol(argv[3]));
  if (mode == "grab") return grab(display);
  if (mode == "window" && argc == 3) return window(display, argv[2]);
  if (mode == "composited") return composited(display);
  if (mode == "desktop" && argc == 3) return desktop(display, argv[2]);
  if (mode == "watch" && argc == 7) {
    return watch(display, std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])),
                 static_cast<unsigned>(std::atoi(argv[5])), std::atol(argv[6]));
  }
  if (mode == "damage" && argc == 4) return damage(display, argv[2], std::atof(argv[3]));
  std::fputs(
      "usage: x11_client strut RIGHT TOP | x11_client grab | x11_client window NAME | x11_client composited | "
      "x11_client desktop RRGGBB | x11_client watch X Y W H MS | x11_client damage TITLE SECONDS\n",
      stderr);
  return 2;
}
