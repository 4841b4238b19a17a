# The build's own certificate for the panel's signature, for a build that is given none: a
# self-signed RSA 3072 certificate valid for 20 years from one day before the build (so that a
# user's clock a few hours slow does not take a fresh release for one not valid yet), with its key
# in a PKCS#12 file under a random password kept in a file beside it. The host accepts any
# certificate, self-signed included, so long as it is valid. Made once per build folder
# (assets/CMakeLists.txt) and kept there: it never enters the source tree, and a new build folder
# has a new key.
#
#   cmake -DOPENSSL=<openssl> -DFOLDER=<folder> [-DNOT_AFTER=<time>] -P make_panel_key.cmake
#
# writes FOLDER/panel.p12 and FOLDER/password, which appear together once both are complete. The
# password reaches openssl as a file name only. NOT_AFTER, a time that `date -d` reads, ends the
# validity elsewhere (the tests make a certificate that lives for minutes).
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
# `openssl req -x509` (OpenSSL 3.0) starts a certificate now; `openssl ca` takes any start.
if(NOT DEFINED NOT_AFTER)
  set(NOT_AFTER "+7305 days")  # 20 years with their leap days
endif()
function(openssl_time out when)
  execute_process(COMMAND date -u -d "${when}" +%Y%m%d%H%M%SZ RESULT_VARIABLE status
                  OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "making the panel's certificate: cannot read the time \"${when}\"")
  endif()
  set(${out} ${time} PARENT_SCOPE)
endfunction()
openssl_time(start "-1 day")
openssl_time(end "${NOT_AFTER}")
file(WRITE ${work}/ca.cnf "[ca]
default_ca = panel
[panel]
database = ${work}/index.txt
new_certs_dir = ${work}
serial = ${work}/serial
policy = anything
default_md = sha256
unique_subject = no
email_in_dn = no
x509_extensions = extensions
[anything]
organizationName = optional
commonName = supplied
[extensions]
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
basicConstraints = critical,CA:true
")
file(TOUCH ${work}/index.txt)
# openssl reads -passin and -passout through one handle when they name the same file, and finds
# it empty the second time: the key's password comes from a copy.
file(COPY_FILE ${work}/password ${work}/key-password)
run("the key" ${OPENSSL} req -new -newkey rsa:3072 -sha256
    -subj "/O=Pelmora/CN=Pelmora panel (self-signed by its build)"
    -keyout ${work}/key.pem -passout file:${work}/password -out ${work}/request.pem)
run("the certificate" ${OPENSSL} ca -batch -selfsign -config ${work}/ca.cnf -rand_serial
    -keyfile ${work}/key.pem -passin file:${work}/key-password -in ${work}/request.pem
    -startdate ${start} -enddate ${end} -notext -out ${work}/certificate.pem)
run("the PKCS#12 file" ${OPENSSL} pkcs12 -export -name "Pelmora panel"
    -inkey ${work}/key.pem -passin file:${work}/key-password -in ${work}/certificate.pem
    -passout file:${work}/password -out ${work}/panel.p12)
file(GLOB ca_files ${work}/*)
list(REMOVE_ITEM ca_files ${work}/panel.p12 ${work}/password)
file(REMOVE ${ca_files})
file(CHMOD ${work}/panel.p12 ${work}/password PERMISSIONS OWNER_READ OWNER_WRITE)

file(REMOVE_RECURSE ${FOLDER})
file(RENAME ${work} ${FOLDER})
