; Installs the folder ${SOURCE} the way a plain NSIS installer of the extension would: into the
; host's per-user extensions folder, with the host's extension debug mode switched on in one
; CSXS key, as the current user, silently when started with /S. Included by the two compressor
; variants; makensis gets -DSOURCE=<folder> -DOUTFILE=<installer>.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
Name "Pelmora"
OutFile "${OUTFILE}"
ShowInstDetails nevershow
AutoCloseWindow true

Section
  SetOutPath "$APPDATA\Adobe\CEP\extensions\com.tovaneae.pelmora"
  File /r "${SOURCE}\*"
  WriteRegStr HKCU "Software\Adobe\CSXS.11" "PlayerDebugMode" "1"
SectionEnd
