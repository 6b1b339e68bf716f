# The Windows backend: Win32 window, hotkey, DPAPI token, processes, WinHTTP downloads and the WebView2
# host.
# Everything but the WebView2 host builds from the system's own headers (MinGW-w64 or MSVC);
# the host and the executable need the WebView2 SDK, found below or left out.

set(ZUL_TOKEN_ENTROPY "zul-desktop-1" CACHE STRING
    "Secondary entropy of the token file's DPAPI protection; must match the control plane's byte for byte")

add_library(zul_windows STATIC
  src/platform/windows/windows_fetch.cpp
  src/platform/windows/windows_hotkey.cpp
  src/platform/windows/windows_shell.cpp
  src/platform/windows/windows_system.cpp
  src/platform/windows/windows_text.cpp
  src/platform/windows/windows_token.cpp
  src/platform/windows/windows_web_host.cpp
  src/platform/windows/windows_window.cpp
)
# Compiled alone in a unity build: its window class name is named like the fetcher's.
set_source_files_properties(src/platform/windows/windows_window.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_compile_definitions(zul_windows
  PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
  # On the build machine the shell's sources lie two levels below the project root.
  PRIVATE ZUL_FALLBACK_PROJECT_ROOT="${CMAKE_CURRENT_SOURCE_DIR}/../.." ZUL_TOKEN_ENTROPY="${ZUL_TOKEN_ENTROPY}")
target_link_libraries(zul_windows PUBLIC zul_core user32 dwmapi shcore crypt32 ws2_32 ole32 shell32 advapi32 winhttp)

# The WebView2 SDK: WEBVIEW2_SDK_DIR names an unpacked Microsoft.Web.WebView2 package; else the
# version cmake/webview2-sdk.csproj pins, as .tools/install-deps.sh (`dotnet restore`), `nuget
# install` or Visual Studio leave it.
file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/webview2-sdk.csproj" webview2_pin REGEX "Microsoft.Web.WebView2")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" ZUL_WEBVIEW2_VERSION "${webview2_pin}")
set(WEBVIEW2_SDK_DIR "" CACHE PATH "Folder of the Microsoft.Web.WebView2 NuGet package (holds build/native)")
set(webview2_candidates
  "${WEBVIEW2_SDK_DIR}"
  "${PROJECT_SOURCE_DIR}/packages/microsoft.web.webview2/${ZUL_WEBVIEW2_VERSION}"
  "${PROJECT_SOURCE_DIR}/packages/Microsoft.Web.WebView2.${ZUL_WEBVIEW2_VERSION}"
  "$ENV{USERPROFILE}/.nuget/packages/microsoft.web.webview2/${ZUL_WEBVIEW2_VERSION}")
find_path(ZUL_WEBVIEW2_INCLUDE_DIR WebView2.h
  PATHS ${webview2_candidates} PATH_SUFFIXES build/native/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(webview2_arch x64)
else()
  set(webview2_arch x86)
endif()
# The loader is loaded at run time from beside the executable (see windows_webview2.cpp), so the
# build needs no import library of it: MinGW links none of the SDK's MSVC libraries.
find_file(ZUL_WEBVIEW2_LOADER WebView2Loader.dll
  PATHS ${webview2_candidates} PATH_SUFFIXES build/native/${webview2_arch} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(ZUL_WEBVIEW2_INCLUDE_DIR AND ZUL_WEBVIEW2_LOADER)
  message(STATUS "WebView2 SDK ${ZUL_WEBVIEW2_VERSION} found in ${ZUL_WEBVIEW2_INCLUDE_DIR}: building the WebView2 host "
                 "and zul-desktop.exe")
  set(ZUL_HAS_WEBVIEW2 ON)
  # The SDK's header includes "EventToken.h", which MinGW spells in lower case.
  set(webview2_compat "${CMAKE_BINARY_DIR}/webview2-compat")
  if(MINGW AND NOT EXISTS "${webview2_compat}/EventToken.h")
    find_file(ZUL_EVENTTOKEN_HEADER eventtoken.h REQUIRED)
    file(MAKE_DIRECTORY "${webview2_compat}")
    file(CREATE_LINK "${ZUL_EVENTTOKEN_HEADER}" "${webview2_compat}/EventToken.h" SYMBOLIC)
  endif()
  # The host, its SDK header (a system header: its warnings are not ours) and its loader.
  add_library(zul_webview2_sdk INTERFACE)
  target_include_directories(zul_webview2_sdk SYSTEM INTERFACE "${ZUL_WEBVIEW2_INCLUDE_DIR}" "${webview2_compat}")
  target_link_libraries(zul_webview2_sdk INTERFACE shlwapi)
  # The host, compiled once (its SDK header is large) for the executable and the host's tests.
  add_library(zul_webview2_host OBJECT src/platform/windows/windows_webview2.cpp)
  target_link_libraries(zul_webview2_host PUBLIC zul_windows zul_webview2_sdk)

  # The program's manifest, icon and version resource, from the project's one version.
  set(resources "${CMAKE_BINARY_DIR}/resources")
  set(ZUL_MANIFEST "${resources}/zul-desktop.manifest")
  configure_file(src/platform/windows/zul-desktop.manifest.in "${ZUL_MANIFEST}" @ONLY)
  set(ZUL_ICON "${resources}/zul.ico")
  configure_file(src/platform/windows/zul-desktop.rc.in "${resources}/zul-desktop.rc" @ONLY)
  # The icon is our mark, in the sizes Windows picks from (ImageMagick, where it is installed).
  find_program(ZUL_CONVERT convert)
  set(mark "${PROJECT_SOURCE_DIR}/../page/zul-mark.png")
  if(ZUL_CONVERT)
    add_custom_command(
      OUTPUT "${ZUL_ICON}"
      COMMAND "${ZUL_CONVERT}" "${mark}" -define icon:auto-resize=256,64,48,40,32,24,20,16 "${ZUL_ICON}"
      DEPENDS "${mark}"
      COMMENT "The program's icon from our mark"
      VERBATIM)
    set_source_files_properties("${resources}/zul-desktop.rc" PROPERTIES OBJECT_DEPENDS "${ZUL_ICON};${ZUL_MANIFEST}"
                                                                        COMPILE_DEFINITIONS ZUL_HAS_ICON)
  else()
    message(STATUS "ImageMagick's convert not found: zul-desktop.exe and its installer go without an icon")
  endif()

  zul_embedded_page(embedded zul-desktop "${ZUL_PAGE_DIST}")
  add_executable(zul-desktop WIN32
    src/main.cpp
    "${resources}/zul-desktop.rc"
    "${embedded}")
  target_link_libraries(zul-desktop PRIVATE zul_webview2_host)
  add_custom_command(TARGET zul-desktop POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${ZUL_WEBVIEW2_LOADER}" $<TARGET_FILE_DIR:zul-desktop>)
  # The per-user installer (wixl, from Debian's msitools): build/package/ZUL-<version>-x64.msi.
  find_program(ZUL_WIXL wixl)
  if(ZUL_WIXL AND ZUL_CONVERT)
    set(ZUL_MSI "${PROJECT_SOURCE_DIR}/../../build/package/ZUL-${PROJECT_VERSION}-x64.msi")
    cmake_path(NORMAL_PATH ZUL_MSI)
    # wixl takes the files it packs from its working folder: they are gathered in one.
    set(staging "${CMAKE_BINARY_DIR}/msi-files")
    file(MAKE_DIRECTORY "${staging}")
    add_custom_command(
      OUTPUT "${ZUL_MSI}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${staging}" "${PROJECT_SOURCE_DIR}/../../build/package"
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zul-desktop> "${ZUL_WEBVIEW2_LOADER}" "${ZUL_ICON}" "${staging}"
      COMMAND "${ZUL_WIXL}" -a x64 -D Version=${PROJECT_VERSION} -o "${ZUL_MSI}" "${PROJECT_SOURCE_DIR}/package/zul.wxs"
      WORKING_DIRECTORY "${staging}"
      DEPENDS zul-desktop "${PROJECT_SOURCE_DIR}/package/zul.wxs"
      COMMENT "Building the installer ${ZUL_MSI}"
      VERBATIM)
    add_custom_target(msi ALL DEPENDS "${ZUL_MSI}")
  else()
    message(STATUS "wixl (msitools) or convert (ImageMagick) not found: no installer is built")
  endif()
  if(MSVC)
    # A GUI program with the standard entry point; the manifest comes from the resource file.
    target_link_options(zul-desktop PRIVATE /ENTRY:mainCRTStartup /MANIFEST:NO)
  else()
    # A GUI program (no console) that still starts at main().
    target_link_options(zul-desktop PRIVATE -mwindows)
  endif()
else()
  message(STATUS "WebView2 SDK ${ZUL_WEBVIEW2_VERSION} not found (run .tools/install-deps.sh, which restores it "
                 "where the .NET SDK is, or set WEBVIEW2_SDK_DIR): zul-desktop.exe and the WebView2 host's tests are "
                 "left out; the rest of the Windows backend is built and tested")
endif()
