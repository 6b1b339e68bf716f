// A plain Wayland window for the sway tests: the application the user types in. It prints
// "ready" once shown, then one line per key it gets: "key <name>".
#include <gtk/gtk.h>

#include <cstdio>

namespace {

gboolean on_key(GtkWidget* /*widget*/, GdkEventKey* event, gpointer /*data*/) {
  std::printf("key %s\n", gdk_keyval_name(event->keyval));
  std::fflush(stdout);
  return TRUE;
}

gboolean on_mapped(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer /*data*/) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("wayland");
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "editor");
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
