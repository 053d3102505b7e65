; KORVEN's Windows installer (makensis, Unicode). Per machine: the program in Program Files, a
; Start-menu entry for all users, and the uninstall key; nothing else is written. The uninstaller
; ends a running KORVEN with its engine and removes exactly the files, folders, shortcut and key
; written here. Silent with /S, both ways.
; Defines (cmake/WindowsInstaller.cmake): VERSION PROGRAM ENGINE ENGINE_LICENSE ICON SOURCE OUTFILE
; and, when shipped, WEBVIEW2_LOADER.
; A 64-bit installer: KORVEN is a 64-bit program, and the registry and Program Files it sees are
; the 64-bit ones without redirection.
Target amd64-unicode
ManifestDPIAware true
!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "KORVEN"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVEN"
; The WebView2 runtime's client id, under which its installer records the version ("pv").
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© 2026 ${PRODUCT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "Мастер установит ${PRODUCT} ${VERSION}.$\r$\n$\r$\nДля работы ${PRODUCT} нужна среда Microsoft Edge WebView2 Runtime. В Windows 11 она уже есть; в Windows 10 установите её с сайта Microsoft (developer.microsoft.com/microsoft-edge/webview2), если её нет."
!define MUI_FINISHPAGE_RUN "$INSTDIR\korven.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\packaging\windows\COPYRIGHT.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; Ends KORVEN and, with it, the engine it started (its child: /T ends the tree). A taskkill
; without /T (wine's) refuses the option; then KORVEN alone.
!macro END_RUNNING
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /T /IM korven.exe'
  Pop $0
  ${If} $0 != 0
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM korven.exe'
    Pop $0
  ${EndIf}
  Sleep 500
!macroend

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "${PRODUCT}"
  !insertmacro END_RUNNING
  SetOutPath "$INSTDIR"
  File "/oname=korven.exe" "${PROGRAM}"
!ifdef WEBVIEW2_LOADER
  File "/oname=WebView2Loader.dll" "${WEBVIEW2_LOADER}"
!endif
  SetOutPath "$INSTDIR\resources"
  File "/oname=sing-box.exe" "${ENGINE}"
  SetOutPath "$INSTDIR\licenses"
  File "/oname=COPYRIGHT.txt" "${SOURCE}\packaging\windows\COPYRIGHT.txt"
  File "/oname=sing-box-LICENSE.txt" "${ENGINE_LICENSE}"
  File "/oname=mingw-w64-runtime-copyright.txt" "/usr/share/doc/mingw-w64-common/copyright"
  File "/oname=gcc-runtime-copyright.txt" "/usr/share/doc/gcc-mingw-w64-base/copyright"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\korven.exe" "" "$INSTDIR\korven.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korven.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The runtime is a requirement, not a part: say so when it is missing (not in silent mode).
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    MessageBox MB_ICONINFORMATION|MB_OK "Среда Microsoft Edge WebView2 Runtime не найдена. ${PRODUCT} установлен, но запустится только после её установки: developer.microsoft.com/microsoft-edge/webview2" /SD IDOK
  ${EndIf}
SectionEnd

Section "Uninstall"
  !insertmacro END_RUNNING
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\korven.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\resources\sing-box.exe"
  ${If} ${FileExists} "$INSTDIR\resources\sing-box.exe"
    ; Still running after KORVEN ended: an engine left behind by a KORVEN that crashed.
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM sing-box.exe'
    Pop $0
    Sleep 500
    Delete "$INSTDIR\resources\sing-box.exe"
  ${EndIf}
  Delete "$INSTDIR\licenses\COPYRIGHT.txt"
  Delete "$INSTDIR\licenses\sing-box-LICENSE.txt"
  Delete "$INSTDIR\licenses\mingw-w64-runtime-copyright.txt"
  Delete "$INSTDIR\licenses\gcc-runtime-copyright.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\resources"
  RMDir "$INSTDIR\licenses"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
