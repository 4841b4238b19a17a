# The build's own certificate for the panel's signature, for a build that is given none: a
# self-signed RSA 3072 certificate valid for 20 years, with its key in a PKCS#12 file under a
# random password kept in a file beside it. The host accepts any certificate, self-signed
# included, so long as it is valid. Made once per build folder (assets/CMakeLists.txt) and kept
# there: it never enters the source tree, and a new build folder has a new key.
#
#   cmake -DOPENSSL=<openssl> -DFOLDER=<folder> -P make_panel_key.cmake
#
# writes FOLDER/panel.p12 and FOLDER/password, which appear together once both are complete. The
# password reaches openssl as a file name only.
foreach(var OPENSSL FOLDER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(work ${FOLDER}.new)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "making the panel's certificate: ${what} failed:\n${out}")
  endif()
endfunction()

run("the password" ${OPENSSL} rand -base64 -out ${work}/password 24)
# 7305 days: 20 years with their leap days. The key file is encrypted with the password.
run("the certificate" ${OPENSSL} req -x509 -newkey rsa:3072 -sha256 -days 7305
    -subj "/O=Pelmora/CN=Pelmora panel (self-signed by its build)"
    -keyout ${work}/key.pem -passout file:${work}/password -out ${work}/certificate.pem)
# openssl reads -passin and -passout through one handle when they name the same file, and finds
# it empty the second time: the key's password comes from a copy.
file(COPY_FILE ${work}/password ${work}/key-password)
run("the PKCS#12 file" ${OPENSSL} pkcs12 -export -name "Pelmora panel"
    -inkey ${work}/key.pem -passin file:${work}/key-password -in ${work}/certificate.pem
    -passout file:${work}/password -out ${work}/panel.p12)
file(REMOVE ${work}/key.pem ${work}/key-password ${work}/certificate.pem)
file(CHMOD ${work}/panel.p12 ${work}/password PERMISSIONS OWNER_READ OWNER_WRITE)

file(REMOVE_RECURSE ${FOLDER})
file(RENAME ${work} ${FOLDER})
