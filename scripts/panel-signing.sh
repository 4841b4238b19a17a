# Sourced by build.sh and release.sh: which certificate signs the panel, from the environment.
#
#   PEL_PANEL_SIGN_PFX, PEL_PANEL_SIGN_PASSWORD_FILE   the panel's certificate (both or neither)
#   PEL_SIGN_PFX, PEL_SIGN_PASSWORD_FILE               else the installer's Authenticode one: one
#                                                      maker certificate can sign both
#   PEL_TIMESTAMP_URL                                  an RFC 3161 time stamp on the signature
#
# With neither pair the build makes a self-signed certificate of its own, once per build folder
# (cmake/make_panel_key.cmake). The host accepts any certificate that is valid.

# Sets pel_panel_pfx and pel_panel_password_file (absolute; both empty for the build's own
# certificate), pel_panel_origin (the variable they come from, "" for the build's own) and
# pel_panel_cmake_args, the Windows build's cache settings: file names only, never the password.
# Fails with a message when half a pair is given or a file cannot be read.
pel_panel_certificate() {
  local pfx= password= names=
  pel_panel_origin=
  if [ -n "${PEL_PANEL_SIGN_PFX:-}" ] || [ -n "${PEL_PANEL_SIGN_PASSWORD_FILE:-}" ]; then
    pfx=${PEL_PANEL_SIGN_PFX:-} password=${PEL_PANEL_SIGN_PASSWORD_FILE:-}
    names="PEL_PANEL_SIGN_PFX and PEL_PANEL_SIGN_PASSWORD_FILE"
    pel_panel_origin=PEL_PANEL_SIGN_PFX
  elif [ -n "${PEL_SIGN_PFX:-}" ] || [ -n "${PEL_SIGN_PASSWORD_FILE:-}" ]; then
    pfx=${PEL_SIGN_PFX:-} password=${PEL_SIGN_PASSWORD_FILE:-}
    names="PEL_SIGN_PFX and PEL_SIGN_PASSWORD_FILE"
    pel_panel_origin=PEL_SIGN_PFX
  fi
  if [ -n "$pel_panel_origin" ]; then
    if [ -z "$pfx" ]; then
      echo "panel: ${names%% and *} is not set ($names go together)" >&2
      return 1
    fi
    if [ -z "$password" ]; then
      echo "panel: ${names#* and } is not set ($names go together)" >&2
      return 1
    fi
    if [ ! -f "$pfx" ] || [ ! -r "$pfx" ]; then
      echo "panel: cannot read the certificate $pfx ($pel_panel_origin)" >&2
      return 1
    fi
    if [ ! -f "$password" ] || [ ! -r "$password" ]; then
      echo "panel: cannot read the password file $password (${names#* and })" >&2
      return 1
    fi
    pfx=$(realpath "$pfx")
    password=$(realpath "$password")
  fi
  pel_panel_pfx=$pfx
  pel_panel_password_file=$password
  pel_panel_cmake_args=(-DPEL_PANEL_SIGN_PFX="$pfx" -DPEL_PANEL_SIGN_PASSWORD_FILE="$password"
    -DPEL_TIMESTAMP_URL="${PEL_TIMESTAMP_URL:-}")
}

# Checks that the password opens the certificate given (nothing to check for the build's own)
# and that the certificate is valid now, before a build starts: a signature made with an expired
# certificate, or one not yet valid, is refused by every host. Files written by older tools need
# OpenSSL's legacy algorithms.
#
# pel_panel_check [<key folder>]: with no certificate given, the build's own one in <key folder>
# (made by an earlier build, cmake/make_panel_key.cmake) is checked instead, when it is there.
pel_panel_check() {
  local legacy certificate own=${1:-}
  if [ -z "$pel_panel_origin" ]; then
    [ -n "$own" ] && [ -f "$own/panel.p12" ] && [ -f "$own/password" ] || return 0
    certificate=$(openssl pkcs12 -in "$own/panel.p12" -passin "file:$own/password" -nokeys \
      -clcerts 2>/dev/null) || return 0
    pel_certificate_in_date "$certificate" "$own/panel.p12" "the build's own" panel \
      "Remove $own and build again for a new one, or set PEL_PANEL_SIGN_PFX"
    return
  fi
  for legacy in "" "-legacy"; do
    if certificate=$(openssl pkcs12 ${legacy:+"$legacy"} -in "$pel_panel_pfx" \
      -passin "file:$pel_panel_password_file" -nokeys -clcerts 2>/dev/null) &&
      [[ $certificate == *"BEGIN CERTIFICATE"* ]]; then
      pel_certificate_in_date "$certificate" "$pel_panel_pfx" "$pel_panel_origin" panel
      return
    fi
  done
  echo "panel: cannot open $pel_panel_pfx ($pel_panel_origin) with the password in" \
    "$pel_panel_password_file: the password is wrong, or the file is not PKCS#12" >&2
  return 1
}

# pel_certificate_in_date <PEM> <file> <setting> <who> [<what to do>]: fails with a message
# naming the setting when the certificate is not valid now.
pel_certificate_in_date() {
  local pem=$1 file=$2 setting=$3 who=$4 advice=${5:-} from until
  from=$(openssl x509 -noout -startdate <<<"$pem" | sed 's/^notBefore=//')
  until=$(openssl x509 -noout -enddate <<<"$pem" | sed 's/^notAfter=//')
  if (($(date -u -d "$from" +%s) > $(date -u +%s))); then
    echo "$who: the certificate in $file ($setting) is not valid yet: valid from" \
      "$(date -u -d "$from" '+%Y-%m-%d %H:%M:%S UTC'). ${advice:-Set $setting to a certificate valid now}," \
      "or check this machine's clock" >&2
    return 1
  fi
  if (($(date -u -d "$until" +%s) <= $(date -u +%s))); then
    echo "$who: the certificate in $file ($setting) expired on" \
      "$(date -u -d "$until" '+%Y-%m-%d %H:%M:%S UTC'). ${advice:-Renew it and set $setting to the new file}" >&2
    return 1
  fi
}
