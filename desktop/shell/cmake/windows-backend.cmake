# The Windows backend: Win32 window, hotkey, DPAPI token, processes and the WebView2 host.
# Everything but the WebView2 host builds from the system's own headers (MinGW-w64 or MSVC);
# the host and the executable need the WebView2 SDK, found below or left out.

set(ZUL_TOKEN_ENTROPY "zul-desktop-1" CACHE STRING
    "Secondary entropy of the token file's DPAPI protection; must match the control plane's byte for byte")

add_library(zul_windows STATIC
  src/platform/windows/windows_hotkey.cpp
  src/platform/windows/windows_shell.cpp
  src/platform/windows/windows_system.cpp
  src/platform/windows/windows_text.cpp
  src/platform/windows/windows_token.cpp
  src/platform/windows/windows_web_host.cpp
  src/platform/windows/windows_window.cpp
)
target_compile_definitions(zul_windows
  PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
  # On the build machine the shell's sources lie two levels below the project root.
  PRIVATE ZUL_FALLBACK_PROJECT_ROOT="${CMAKE_CURRENT_SOURCE_DIR}/../.." ZUL_TOKEN_ENTROPY="${ZUL_TOKEN_ENTROPY}")
target_link_libraries(zul_windows PUBLIC zul_core user32 dwmapi shcore crypt32 ws2_32 ole32 shell32 advapi32)

# The WebView2 SDK: WEBVIEW2_SDK_DIR names an unpacked Microsoft.Web.WebView2 package; else the
# NuGet package as `nuget restore` or Visual Studio leave it.
set(WEBVIEW2_SDK_DIR "" CACHE PATH "Folder of the Microsoft.Web.WebView2 NuGet package (holds build/native)")
set(webview2_candidates "${WEBVIEW2_SDK_DIR}")
file(GLOB restored LIST_DIRECTORIES true
  "${PROJECT_SOURCE_DIR}/packages/Microsoft.Web.WebView2.*"
  "$ENV{USERPROFILE}/.nuget/packages/microsoft.web.webview2/*")
list(APPEND webview2_candidates ${restored})
find_path(ZUL_WEBVIEW2_INCLUDE_DIR WebView2.h
  PATHS ${webview2_candidates} PATH_SUFFIXES build/native/include include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(webview2_arch x64)
else()
  set(webview2_arch x86)
endif()
find_library(ZUL_WEBVIEW2_LOADER NAMES WebView2LoaderStatic WebView2LoaderStatic.lib WebView2Loader.dll.lib
  PATHS ${webview2_candidates} PATH_SUFFIXES build/native/${webview2_arch} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(ZUL_WEBVIEW2_INCLUDE_DIR AND ZUL_WEBVIEW2_LOADER)
  message(STATUS "WebView2 SDK found in ${ZUL_WEBVIEW2_INCLUDE_DIR}: building the WebView2 host and zul-desktop.exe")
  zul_embedded_page(embedded zul-desktop "${ZUL_PAGE_DIST}")
  add_executable(zul-desktop WIN32
    src/main.cpp
    src/platform/windows/windows_webview2.cpp
    src/platform/windows/zul-desktop.rc
    "${embedded}")
  target_include_directories(zul-desktop PRIVATE "${ZUL_WEBVIEW2_INCLUDE_DIR}")
  target_link_libraries(zul-desktop PRIVATE zul_windows "${ZUL_WEBVIEW2_LOADER}" shlwapi)
  # A loader linked through its import library runs from its DLL beside the executable.
  if(ZUL_WEBVIEW2_LOADER MATCHES "\\.dll\\.lib$")
    string(REGEX REPLACE "\\.lib$" "" loader_dll "${ZUL_WEBVIEW2_LOADER}")
    add_custom_command(TARGET zul-desktop POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${loader_dll}" $<TARGET_FILE_DIR:zul-desktop>)
  endif()
  if(MSVC)
    # A GUI program with the standard entry point; the manifest comes from the resource file.
    target_link_options(zul-desktop PRIVATE /ENTRY:mainCRTStartup /MANIFEST:NO)
  endif()
else()
  message(STATUS "WebView2 SDK not found (set WEBVIEW2_SDK_DIR, or restore the Microsoft.Web.WebView2 NuGet package): "
                 "zul-desktop.exe is left out; the rest of the Windows backend is built and tested, the WebView2 host "
                 "against the tests' own stand-in declarations")
endif()
