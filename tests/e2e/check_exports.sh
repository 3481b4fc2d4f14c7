#!/usr/bin/env bash
# Checks tavrix.dll's PE headers: 32-bit x86, exactly the expected export
# names and ordinals, the variables exported as data, and no imports beyond
# Windows system DLLs.
#   check_exports.sh DLL EXPECTED_TABLE
set -u
dll=${1:?DLL}
expected=${2:?expected export table}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
failures=0 passes=0

# check STATUS NAME [DETAIL]; STATUS first, so that expanding NAME cannot
# change $? before it is read.
check() {
    local status=$1
    shift
    if [ "$status" -eq 0 ]; then
        passes=$((passes + 1)); echo "ok   $1"
    else
        failures=$((failures + 1)); echo "FAIL $1${2:+ -- $2}"
    fi
}
finish() { echo "$passes passed, $failures failed"; [ "$failures" -eq 0 ]; exit $?; }

if [ ! -f "$dll" ]; then
    check 1 "the DLL exists at $dll (build the dll preset)"
    finish
fi
command -v "$objdump" >/dev/null || { check 1 "$objdump is installed"; finish; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$objdump" -p "$dll" >"$work/private" && "$objdump" -h "$dll" >"$work/sections"
check $? "objdump reads the DLL"

grep -q 'file format pei-i386$' "$work/private"
check $? "the DLL is a 32-bit x86 PE (pei-i386)"

# Exports by name: "[Ordinal/Name Pointer] Table" rows hold ordinal - base.
base=$(awk '$1 == "Ordinal" && $2 == "Base" && NF == 3 {print $3; exit}' "$work/private")
awk -v base="${base:-1}" '
    /^\[Ordinal\/Name Pointer\] Table/ {inside = 1; next}
    inside && /^\t\[/ {gsub(/[\[\]]/, " "); print $1 + base, $2; next}
    inside {inside = 0}' "$work/private" | sort -n >"$work/actual"
grep -v '^#' "$expected" | grep -v '^[[:space:]]*$' | sort -n >"$work/wanted"
diff -u "$work/wanted" "$work/actual" >"$work/diff"
check $? "exported names and ordinals equal $(basename "$expected")" \
    "$(grep '^[-+][0-9]' "$work/diff" | tr '\n' ' ')"

# Every ordinal in the address table has a name: nothing is exported by
# ordinal alone.
addresses=$(awk '/^Export Address Table -- /{inside = 1; next}
    inside && /Export RVA/ {n++} inside && /^$/ && n {exit} END {print n + 0}' "$work/private")
names=$(wc -l <"$work/actual")
[ "$addresses" -eq "$names" ]
check $? "every exported address has a name ($addresses addresses, $names names)"

# Functions must point into code, the variables into writable data.
image_base=$(awk '$1 == "ImageBase" {print $2; exit}' "$work/private")
awk '/^Export Address Table -- /{inside = 1; next}
    inside && /Export RVA/ {gsub(/[\[\]]/, " "); print $3, $4}
    inside && /^$/ {inside = 0}' "$work/private" >"$work/rvas"
# One line per section: first RVA, end RVA (both decimal), name, flags.
awk '$1 ~ /^[0-9]+$/ && NF >= 7 {line = $2 " " $3 " " $4; next}
    line != "" {print line, $0; line = ""}' "$work/sections" |
    while read -r name size vma flags; do
        start=$((16#$vma - 16#$image_base))
        echo "$start $((start + 16#$size)) $name ${flags//[, ]/ }"
    done >"$work/section_table"
section_of() {  # section_of RVA_HEX: "start end name flags..." of its section
    awk -v rva=$((16#$1)) '$1 <= rva && rva < $2 {print; exit}' "$work/section_table"
}
bad_functions='' bad_variables=''
while read -r ordinal name; do
    rva=$(awk -v o="$ordinal" '$1 == o {print $2}' "$work/rvas")
    section=$([ -n "$rva" ] && section_of "$rva")
    case $name in
    \?*) grep -qw ALLOC <<<"$section" && ! grep -qwE 'CODE|READONLY' <<<"$section" ||
        bad_variables+="$name(${section:-nowhere}) " ;;
    *) grep -qw CODE <<<"$section" || bad_functions+="$name " ;;
    esac
done <"$work/actual"
function_count=$(grep -cv '^[0-9]* ?' "$work/actual")
[ -z "$bad_functions" ]
check $? "all $function_count exported functions point into code" "elsewhere: $bad_functions"
[ -z "$bad_variables" ]
check $? "the exported variables point into writable data" "$bad_variables"
for variable in '?g_hCom@@3PAXA' '?g_nSla@@3EA'; do
    grep -qF " $variable" "$work/actual"
    check $? "$variable is exported under its C++ name"
done

# Imports: Windows system DLLs only, no compiler runtime beside the DLL.
awk '/DLL Name:/ {print $3}' "$work/private" | sort -u >"$work/imports"
unexpected=$(grep -viE '^(kernel32|msvcrt|user32|advapi32|ntdll|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' \
    "$work/imports" | tr '\n' ' ')
[ -z "$unexpected" ]
check $? "imports only system DLLs ($(tr '\n' ' ' <"$work/imports"))" "unexpected: $unexpected"
finish
