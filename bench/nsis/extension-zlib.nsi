; NSIS's default compressor: each file deflated on its own.
SetCompressor zlib
!include "extension.nsh"
