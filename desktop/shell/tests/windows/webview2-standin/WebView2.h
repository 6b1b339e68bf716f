/*
 * Declares the COM surface through which a window hosts a browser view. A start is asynchronous:
 * the entry function hands an environment to a completion handler, the environment hands a
 * controller to another, and the controller gives out the view. Code then registers event handlers
 * on the view, and each handler's Invoke receives an arguments object to query and to answer
 * through its put_ methods. Objects are reference counted through IUnknown, and newer interfaces
 * extend older ones and are reached with QueryInterface.
 */
#pragma once

// Our own stand-in for the WebView2 SDK's header, for the tests only: the few types, values and
// interface methods the host calls, declared from what the host needs (nothing of the SDK is
// copied). The test runtime in webview2_host_test.cpp implements them, so the host compiles and
// runs here without the SDK or the browser runtime. Identifiers (GUIDs) are this stand-in's own.

#include <windows.h>

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

// The enumerators count up from 0, so their order fixes their values: microphone is 1 and camera
// is 2. Insert nothing in between.
enum COREWEBVIEW2_PERMISSION_KIND {
  COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION,
  COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
  COREWEBVIEW2_PERMISSION_KIND_CAMERA,
  COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
  COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
  COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS,
};
// DEFAULT leaves the decision to the browser, which may ask the user; only ALLOW and DENY settle
// it.
enum COREWEBVIEW2_PERMISSION_STATE {
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW,
  COREWEBVIEW2_PERMISSION_STATE_DENY,
};
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL };
enum COREWEBVIEW2_MOVE_FOCUS_REASON { COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC };
// Alpha comes first, so a braced initializer reads A, R, G, B. An alpha of 0 is fully transparent
// and 255 is opaque.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// Declared ahead because handlers, environment, controller and view name one another in their
// signatures.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;
// This type and the next, like the environment options above, get no definition in this header, so
// callers can pass pointers to them, null included, but cannot call or implement them.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;

// Declares a callback interface with a single Invoke. The parameter list is variadic because it
// contains commas; the semicolon is left to the place of use.
#define ZUL_STANDIN_HANDLER(name, ...)                         \
  struct name : public IUnknown {                              \
    virtual HRESULT STDMETHODCALLTYPE Invoke(__VA_ARGS__) = 0; \
  }

// Completion handlers receive the outcome first. On a failed HRESULT the pointer that follows is
// null, so check the result before using it.
ZUL_STANDIN_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*);
ZUL_STANDIN_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*);

// Has no methods of its own: the environment creates it and a request's arguments take it through
// put_Response.
struct ICoreWebView2WebResourceResponse : public IUnknown {};
struct ICoreWebView2WebResourceRequest : public IUnknown {
  // As with the other LPWSTR getters here, the string is allocated for the caller, who frees it
  // with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
};
struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
  // The caller receives a reference of its own and must release it.
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};
struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
  // The address of the document that posted the message, which lets the receiver check who is
  // speaking before it acts on the text.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Fails when the page posted something other than a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;
};
struct ICoreWebView2NavigationStartingEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // TRUE stops the navigation; without a call it goes ahead.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};
struct ICoreWebView2NewWindowRequestedEventArgs : public IUnknown {
  // TRUE without supplying a window of one's own means that no window opens.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};
struct ICoreWebView2PermissionRequestedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) = 0;
  // Has to be called before the handler returns unless the decision is deferred, and this
  // interface declares no deferral.
  virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
};
struct ICoreWebView2DownloadStartingEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
  // Replaces the target that get_ResultFilePath reports.
  virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  // TRUE hides the browser's own download display; the download itself continues unless put_Cancel
  // stops it.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// In the event handlers the first argument is the view that raised the event and the second
// carries its details.
ZUL_STANDIN_HANDLER(ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebResourceRequestedEventArgs*);
ZUL_STANDIN_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebMessageReceivedEventArgs*);
ZUL_STANDIN_HANDLER(ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationStartingEventArgs*);
ZUL_STANDIN_HANDLER(ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2NewWindowRequestedEventArgs*);
ZUL_STANDIN_HANDLER(ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2PermissionRequestedEventArgs*);
ZUL_STANDIN_HANDLER(ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*);

// Changed settings apply from the next navigation, so set them before the first one.
struct ICoreWebView2Settings : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
};

// The order of the virtual methods fixes their vtable slots. Caller and implementation must be
// built against the same declaration, and inserting a method shifts those after it.
struct ICoreWebView2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  // The script is kept for later documents and runs before their own scripts; a document already
  // loaded does not get it.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  // Takes JSON text, so a plain string has to be quoted and escaped first.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  // Needed as well as add_WebResourceRequested: without a matching filter the event is not raised.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
};
// Adds the download event to the base view. Code holding an ICoreWebView2 has to query for this
// interface, and the query can fail.
struct ICoreWebView2_4 : public ICoreWebView2 {
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                         EventRegistrationToken* token) = 0;
};

struct ICoreWebView2Controller : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  // In the coordinates of the parent window's client area, so the owner must set it again when
  // that window changes size.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;
};
// The background colour is set here and not on the base controller, so it too needs a query first.
struct ICoreWebView2Controller2 : public ICoreWebView2Controller {
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) = 0;
};

struct ICoreWebView2Environment : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // The body comes from a stream; headers is one string with the lines separated by CRLF.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                              LPCWSTR headers,
                                                              ICoreWebView2WebResourceResponse** response) = 0;
};

// A successful return means only that the start was accepted; the environment or a later failure
// arrives through the handler.
STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// This stand-in's own identifiers, for QueryInterface and __uuidof.
#define ZUL_STANDIN_UUID(type, n) \
  __CRT_UUID_DECL(type, 0x7a0c0000 + (n), 0x5a17, 0x4e1d, 0x9b, 0x3c, 0x2f, 0x6e, 0x10, 0x00, 0x00, (n))
// Each number must be unique and fit in one byte, since it is added to the first field and also
// used as the last byte. Two equal numbers would make QueryInterface answer for the wrong
// interface.
ZUL_STANDIN_UUID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 1)
ZUL_STANDIN_UUID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 2)
ZUL_STANDIN_UUID(ICoreWebView2WebResourceRequestedEventHandler, 3)
ZUL_STANDIN_UUID(ICoreWebView2WebMessageReceivedEventHandler, 4)
ZUL_STANDIN_UUID(ICoreWebView2NavigationStartingEventHandler, 5)
ZUL_STANDIN_UUID(ICoreWebView2NewWindowRequestedEventHandler, 6)
ZUL_STANDIN_UUID(ICoreWebView2PermissionRequestedEventHandler, 7)
ZUL_STANDIN_UUID(ICoreWebView2DownloadStartingEventHandler, 8)
ZUL_STANDIN_UUID(ICoreWebView2, 9)
ZUL_STANDIN_UUID(ICoreWebView2_4, 10)
ZUL_STANDIN_UUID(ICoreWebView2Controller, 11)
ZUL_STANDIN_UUID(ICoreWebView2Controller2, 12)
ZUL_STANDIN_UUID(ICoreWebView2Settings, 13)
ZUL_STANDIN_UUID(ICoreWebView2Environment, 14)
ZUL_STANDIN_UUID(ICoreWebView2WebResourceResponse, 15)
ZUL_STANDIN_UUID(ICoreWebView2WebResourceRequest, 16)
ZUL_STANDIN_UUID(ICoreWebView2WebResourceRequestedEventArgs, 17)
ZUL_STANDIN_UUID(ICoreWebView2WebMessageReceivedEventArgs, 18)
ZUL_STANDIN_UUID(ICoreWebView2NavigationStartingEventArgs, 19)
ZUL_STANDIN_UUID(ICoreWebView2NewWindowRequestedEventArgs, 20)
ZUL_STANDIN_UUID(ICoreWebView2PermissionRequestedEventArgs, 21)
ZUL_STANDIN_UUID(ICoreWebView2DownloadStartingEventArgs, 22)
