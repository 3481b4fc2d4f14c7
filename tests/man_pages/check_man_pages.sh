#!/usr/bin/env bash
# check_man_pages.sh GROFF MAN_DIR: renders tavrix(1) and tavrix-sim(1) at
# 80 columns and checks what a reader of them looks for.
set -uo pipefail
groff=$1 man_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# render PAGE: the page as text, groff's warnings into PAGE.warnings.
render() {
  zcat "$man_dir/$1.1.gz" | "$groff" -man -Tascii -ww -rLL=80n -P-c -P-b -P-u 2>"$man_dir/$1.warnings"
}

# A line set with gaps: two words apart by more than one blank, once a
# tagged entry's tag and the blanks after it are set aside.
# The running head and foot are set apart too.
gapped_lines() { grep -vE '\(1\)$' | sed -E 's/^ +[^ ]+ {2,}//' | grep -nE '[^ ]  +[^ ]'; }

for page in tavrix tavrix-sim; do
  text=$(render "$page")
  [ -s "$man_dir/$page.warnings" ] && fail "$page: groff warns: $(cat "$man_dir/$page.warnings")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$page: no $section section"
  done
  gaps=$(gapped_lines <<<"$text")
  [ -z "$gaps" ] || fail "$page: lines set with gaps:"$'\n'"$gaps"
done

tool=$(render tavrix)
for section in COMMANDS PORTS EXAMPLES ENVIRONMENT "EXIT STATUS"; do
  grep -qx "$section" <<<"$tool" || fail "tavrix: no $section section"
done
# Each subcommand under its own heading, with the options only its help names.
while IFS='|' read -r heading option; do
  block=$(awk -v head="   tavrix $heading" '$0 == head { on = 1; next } on && /^   tavrix / { exit } on' <<<"$tool")
  [ -n "$block" ] || { fail "tavrix: no heading \"tavrix $heading\""; continue; }
  grep -qF -- "$option" <<<"$block" || fail "tavrix $heading: its option $option is not shown"
done <<'ROWS'
write [OPTIONS] ADDR [DATA]|--verify
read [OPTIONS] ADDR LEN|-o,--output
restore [OPTIONS] FILE|--code
code change [OPTIONS] NEW|--code TEXT REQUIRED
guest format [OPTIONS]|--current
console [OPTIONS]|--listen
ROWS
[ "$(grep -cE '^ +COM[1-8] +[^ ]+$' <<<"$tool")" -eq 8 ] || fail "tavrix: the ports are not one a line"
grep -qE '^ +TAVRIX_LOG_SECRETS$' <<<"$tool" || fail "tavrix: TAVRIX_LOG_SECRETS is not in ENVIRONMENT"
[ "$(sed -n '/^EXIT STATUS/,/^SEE ALSO/p' <<<"$tool" | grep -cE '^ +[0-4] +[a-z]')" -eq 5 ] ||
  fail "tavrix: EXIT STATUS does not list 0 to 4"

sim=$(render tavrix-sim)
grep -qF -- "--card" <<<"$sim" || fail "tavrix-sim: no --card option"

[ "$failures" -eq 0 ] && echo "man pages: every check passed"
exit $((failures > 0))
