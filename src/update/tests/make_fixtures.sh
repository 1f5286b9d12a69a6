#!/bin/sh
# Makes throw-away material for the updater tests in the folder given as $1:
# two Minisign key pairs without a password, a small package signed in both
# formats, and a test certificate authority with a server certificate for
# 127.0.0.1 (and one for another name), plus a self-signed certificate
# nobody trusts.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

minisign -G -W -p key.pub -s key.sec >/dev/null
minisign -G -W -p other.pub -s other.sec >/dev/null

# The package: an ELF header followed by 2,996 fixed bytes (3,000 in all).
{ printf '\177ELF'; head -c 2996 /dev/zero | tr '\0' 'q'; } >package.bin
minisign -S -s key.sec -m package.bin -x package.ED.minisig -t "quillarbent 0.5.0" >/dev/null
minisign -S -l -s key.sec -m package.bin -x package.Ed.minisig -t "quillarbent 0.5.0 legacy" >/dev/null
minisign -S -s other.sec -m package.bin -x package.other.minisig -t "quillarbent 0.5.0" >/dev/null
# A correctly signed file that is not a Linux executable.
{ printf "#!/bin/sh\n"; head -c 100 /dev/zero | tr "\0" "#"; } >script.bin
minisign -S -s key.sec -m script.bin -x script.minisig -t "not an executable" >/dev/null

ec="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
openssl req -x509 $ec -keyout ca.key -out ca.crt -days 3650 -subj "/CN=Quillarbent updater test CA" 2>/dev/null
openssl req $ec -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 3650 \
  -extfile server.ext 2>/dev/null
# Signed by the test authority, but for another host name.
openssl req $ec -keyout misnamed.key -out misnamed.csr -subj "/CN=updates.example" 2>/dev/null
printf 'subjectAltName=DNS:updates.example\n' >misnamed.ext
openssl x509 -req -in misnamed.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out misnamed.crt -days 3650 \
  -extfile misnamed.ext 2>/dev/null
openssl req -x509 $ec -keyout rogue.key -out rogue.crt -days 3650 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
touch ready
