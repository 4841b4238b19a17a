// Resource identifiers shared by the resource scripts and the code that loads them.
#pragma once

#define PEL_RESOURCE_MANIFEST 1  // application manifest (RT_MANIFEST)
#define PEL_RESOURCE_ICON 2      // icon group
#define PEL_RESOURCE_PAYLOAD 10  // RCDATA: the extension container, raw DEFLATE
#define PEL_RESOURCE_GUIDE 11    // RCDATA: the launch picture, JPEG
// RCDATA: the embedded panel's certificate, "<not before> <not after> <time stamped>" (Unix
// seconds; 1 or 0), written by the build from the payload's signature
#define PEL_RESOURCE_PANEL_CERTIFICATE 12
