#!/bin/sh
# Self-extracting Kv file set. This script is followed by the default folder, the window
# title and the introduction label (each a 4-byte little-endian length and its bytes),
# a cabinet (stored or MSZIP) and a 4-byte length of all of that. It unpacks with a
# POSIX shell and its utilities od, dd, head, wc, tr, sed, dirname, mkdir, rm and
# touch, and gzip for MSZIP; iconv is used where present.
#   sh FILE.EXE [target folder]
LC_ALL=C
export LC_ALL
self=$0
fail() {
  printf 'Cannot extract: %s\n' "$*" >&2
  exit 1
}
[ -f "$self" ] && [ -r "$self" ] || fail "cannot read $self"
size=$(wc -c <"$self")
size=$((size + 0))

# Little-endian unsigned integer of $2 bytes at offset $1 of file $3 (this file).
num() {
  set -- $(od -An -v -tu1 -j "$1" -N "$2" "${3:-$self}")
  v=0
  m=1
  for b in "$@"; do
    v=$((v + b * m))
    m=$((m * 256))
  done
  printf '%s\n' "$v"
}
# $2 bytes at offset $1 of file $3 (this file): the odd bytes one by one, the rest in
# whole blocks, by dd runs that share one reading position.
bytes() {
  { dd bs=1 skip="$1" count=$(($2 % 4096)) && dd bs=4096 count=$(($2 / 4096)); } <"${3:-$self}" 2>/dev/null
}
# Shows a cp1251 text in the terminal's UTF-8 where iconv can.
show() { printf '%s\n' "$1" | iconv -f CP1251 -t UTF-8 2>/dev/null || printf '%s\n' "$1"; }

[ "$size" -ge 8 ] || fail "too short"
tail=$(num $((size - 4)) 4)
[ "$tail" -le $((size - 4)) ] || fail "damaged trailer"
p=$((size - 4 - tail))
end=$((size - 4))
text() {
  n=$(num "$p" 4)
  [ $((p + 4 + n)) -le "$end" ] || fail "damaged texts"
  [ "$n" -gt 0 ] && bytes $((p + 4)) "$n"
  p=$((p + 4 + n))
}
defpath=$(text)
p=$((p + 4 + $(num "$p" 4)))
title=$(text)
p=$((p + 4 + $(num "$p" 4)))
label=$(text)
p=$((p + 4 + $(num "$p" 4)))
cab=$p

[ -n "$title" ] && show "$title"
[ -n "$label" ] && show "$label"
# "C:\BUF\" becomes BUF/ below the current folder.
default=$(printf '%s' "$defpath" | tr '\\' '/' | sed 's|^[A-Za-z]:||; s|^/*||')
[ -n "$default" ] || default=.
if [ $# -ge 1 ]; then
  target=$1
elif [ -t 0 ]; then
  printf 'Extract to [%s]: ' "$default"
  read -r target || target=
  [ -n "$target" ] || target=$default
else
  target=$default
fi
case $target in */) target=${target%/} ;; esac
[ -n "$target" ] || target=/

[ "$(bytes "$cab" 4)" = MSCF ] || fail "no cabinet inside"
cablen=$(num $((cab + 8)) 4)
[ $((cab + cablen)) -le "$end" ] || fail "damaged cabinet"
coff=$(num $((cab + 16)) 4)
set -- $(od -An -v -tu1 -j $((cab + 26)) -N 6 "$self")
folders=$(($1 + $2 * 256))
files=$(($3 + $4 * 256))
flags=$(($5 + $6 * 256))
[ "$flags" -eq 0 ] || fail "cabinet sets and reserved areas are not supported"

# A folder of our own: mkdir refuses a name that exists, so nothing another user put
# there is written through.
work=
n=0
while [ "$n" -lt 100 ]; do
  try=${TMPDIR:-/tmp}/kvextract.$$.$n
  if (umask 077 && mkdir "$try") 2>/dev/null; then
    work=$try
    break
  fi
  n=$((n + 1))
done
[ -n "$work" ] || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# Each folder's data, uncompressed, into one file.
i=0
while [ "$i" -lt "$folders" ]; do
  set -- $(od -An -v -tu1 -j $((cab + 36 + 8 * i)) -N 8 "$self")
  q=$((cab + $1 + $2 * 256 + $3 * 65536 + $4 * 16777216))
  blocks=$(($5 + $6 * 256))
  set -- $(od -An -v -tu1 -j $((cab + 42 + 8 * i)) -N 2 "$self")
  comp=$((($1 + $2 * 256) & 15))
  [ "$comp" -le 1 ] || fail "compression type $comp is not supported"
  [ "$comp" -eq 0 ] || command -v gzip >/dev/null 2>&1 || fail "gzip is needed to unpack"
  out="$work/f$i"
  : >"$out"
  expect=0
  b=0
  while [ "$b" -lt "$blocks" ]; do
    set -- $(od -An -v -tu1 -j $((q + 4)) -N 4 "$self")
    [ $# -eq 4 ] || fail "damaged cabinet"
    cb=$(($1 + $2 * 256))
    expect=$((expect + $3 + $4 * 256))
    [ $((q + 8 + cb)) -le "$end" ] || fail "damaged cabinet"
    if [ "$comp" -eq 0 ]; then
      bytes $((q + 8)) "$cb" >>"$out"
    else
      [ "$(bytes $((q + 8)) 2)" = CK ] || fail "damaged cabinet"
      # An MSZIP block is a raw deflate stream; gzip reads it behind a gzip header and
      # complains only about the missing trailer, so the length is checked below.
      { printf '\037\213\010\000\000\000\000\000\000\377'; bytes $((q + 10)) $((cb - 2)); } |
        gzip -dc 2>/dev/null >>"$out"
    fi
    q=$((q + 8 + cb))
    b=$((b + 1))
  done
  [ "$(wc -c <"$out")" -eq "$expect" ] || fail "damaged cabinet data"
  i=$((i + 1))
done

# Names are checked before anything is written: none may leave the target folder.
walk() {
  step=$1
  q=$((cab + coff))
  k=0
  while [ "$k" -lt "$files" ]; do
    set -- $(od -An -v -tu1 -j "$q" -N 16 "$self")
    [ $# -eq 16 ] || fail "damaged file table"
    len=$(($1 + $2 * 256 + $3 * 65536 + $4 * 16777216))
    off=$(($5 + $6 * 256 + $7 * 65536 + $8 * 16777216))
    fol=$(($9 + ${10} * 256))
    date=$((${11} + ${12} * 256))
    time=$((${13} + ${14} * 256))
    attr=$((${15} + ${16} * 256))
    name=$(bytes $((q + 16)) 256 | tr '\000' '\n' | head -n 1)
    # The name must end in its zero byte; a line break inside it would cut it short.
    [ "$(od -An -tu1 -j $((q + 16 + ${#name})) -N 1 "$self")" -eq 0 ] 2>/dev/null || fail "damaged name $name"
    q=$((q + 17 + ${#name}))
    rel=$(printf '%s' "$name" | tr '\\' '/')
    case "$rel" in "" | /* | ?:* | *[[:cntrl:]]*) fail "unsafe name $name" ;; esac
    case "/$rel/" in */../*) fail "unsafe name $name" ;; esac
    [ $((attr & 128)) -ne 0 ] || rel=$(printf '%s' "$rel" | iconv -f CP1251 -t UTF-8 2>/dev/null || printf '%s' "$rel")
    [ "$fol" -lt "$folders" ] || fail "file $name is continued in another cabinet"
    "$step"
    k=$((k + 1))
  done
}
# The nearest folder of $dest that exists must lie inside the target folder as it is on
# disk: a link among its folders would lead the file elsewhere.
leads_out() {
  d=$(dirname "$dest")
  while [ ! -e "$d" ] && [ ! -L "$d" ]; do d=$(dirname "$d"); done
  [ -e "$target" ] || return 1
  real=$(cd "$d" 2>/dev/null && pwd -P) || return 0
  root=$(cd "$target" && pwd -P) || return 0
  case "$root" in /) return 1 ;; esac
  case "$real/" in "$root"/*) return 1 ;; esac
  return 0
}
check() {
  dest="$target/$rel"
  ! leads_out || fail "unsafe name $name: a link leads out of $target"
}
put() {
  dest="$target/$rel"
  ! leads_out || fail "unsafe name $name: a link leads out of $target"
  mkdir -p "$(dirname "$dest")" || fail "cannot create the folder of $dest"
  # A link of the file's own name is replaced by the file, never written through.
  if [ -L "$dest" ]; then rm -f "$dest" || fail "cannot write $dest"; fi
  bytes "$off" "$len" "$work/f$fol" >"$dest" || fail "cannot write $dest"
  [ "$(wc -c <"$dest")" -eq "$len" ] || fail "damaged data of $name"
  stamp=$(printf '%04d%02d%02d%02d%02d.%02d' $((1980 + (date >> 9))) $(((date >> 5) & 15)) $((date & 31)) \
    $((time >> 11)) $(((time >> 5) & 63)) $(((time & 31) * 2)))
  touch -t "$stamp" "$dest" 2>/dev/null
  printf '%s\n' "$dest"
}
walk check
mkdir -p "$target" || fail "cannot create $target"
walk put
exit 0
