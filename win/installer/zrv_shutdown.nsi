; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: a per-user installation that needs no administrator, with a Start-menu shortcut, an
; entry in "Apps" (HKCU) and an uninstaller. /S installs and uninstalls without a word.
; Built by win/installer/Installer.cmake (scripts/package-windows.sh) with Debian's makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.52 -DPROGRAM=zrv_shutdown.exe -DICON=zrv_shutdown.ico
;            -DOUTFILE=zrv_shutdown-1.52-setup.exe zrv_shutdown.nsi
Unicode true
; 64-bit stubs: the program is 64-bit only, and so is the wine the tests run under.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION | PROGRAM | ICON | OUTFILE
    !error "Give VERSION, PROGRAM, ICON and OUTFILE with -D (see the top of this file)"
!endif

!define PRODUCT "Zorvat定时关机"
!define PUBLISHER "Zorvat"
!define EXE "zrv_shutdown.exe"
; Every version uses this key and, unless the user chose another, the same folder: a newer version takes the
; older one's place instead of installing beside it.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zrv_shutdown"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\zrv_shutdown"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; The program's one-instance mark (win/HandOver.h): while it exists the program runs, perhaps counting down,
; and its file cannot be replaced or removed under it. The user ends it first, knowingly.
!macro RefuseWhileRunning TEXT
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\com.zorvat.zrv_shutdown") p .r0'
    ${If} $0 != 0
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_OK|MB_ICONEXCLAMATION "${TEXT}" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
!macroend

Function .onInit
    !insertmacro RefuseWhileRunning "${PRODUCT} 正在运行。请先退出它（托盘图标菜单里的“退出程序”），再运行安装程序。"
FunctionEnd

Function un.onInit
    !insertmacro RefuseWhileRunning "${PRODUCT} 正在运行。请先退出它（托盘图标菜单里的“退出程序”），再卸载。"
FunctionEnd

Section "Install"
    ; An older version installed elsewhere (the user picked another folder this time) goes first, so that one
    ; program and one entry remain. Its uninstaller is run in place (_?=) so that it can be waited for.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S _?=$0'
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=${EXE}" "${PROGRAM}"
    ; What the program's own updater leaves while a replaced version still runs, or after a crash.
    Delete "$INSTDIR\${EXE}.old-*"
    Delete "$INSTDIR\${EXE}.update-*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\${EXE}.old-*"
    Delete "$INSTDIR\${EXE}.update-*"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
