; The smallest NSIS output: all files in one LZMA stream.
SetCompressor /SOLID lzma
!include "extension.nsh"
