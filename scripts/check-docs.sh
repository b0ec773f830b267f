#!/usr/bin/env bash
# Keeps README.md and docs/ honest: every relative link resolves, every `make` target they name exists, every
# switch of mirel32 and glyphor and every verb of mirelctl they name is one the program's own --help lists.
# Usage: scripts/check-docs.sh <source folder> <folder of the built programs>
set -uo pipefail
src=${1:?source folder}
bin=${2:?folder of the programs}
cd "$src" || exit 2

failures=0
checks=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { checks=$((checks + 1)); }

docs=(README.md docs/*.md)

# 1. Relative links: [text](path) and [text](path#anchor), from the folder of the page that holds them.
for page in "${docs[@]}"; do
    dir=$(dirname "$page")
    while IFS= read -r target; do
        target=${target%%#*}
        [ -z "$target" ] && continue
        case $target in http://* | https://* | mailto:*) continue ;; esac
        if [ -e "$dir/$target" ]; then pass; else fail "$page links to $target, which does not exist"; fi
    done < <(grep -oE '\]\([^)[:space:]]+\)' "$page" | sed -E 's/^\]\((.*)\)$/\1/')
done

# Text in backticks and in fenced code blocks: where commands are written.
code_of() {
    awk '/^```/ { inside = !inside; next } inside { print; next } { print }' "$1" | grep -oE '`[^`]+`' | tr -d '`'
    awk '/^```/ { inside = !inside; next } inside { print }' "$1"
}

# 2. make targets.
targets=$(for page in "${docs[@]}"; do code_of "$page"; done | grep -oE '(^|[[:space:]])make [a-z][a-z-]*' |
          awk '{ print $2 }' | sort -u)
for t in $targets; do
    if make -n -C "$src" "$t" BUILD=/nonexistent-build >/dev/null 2>&1; then pass; else fail "make $t does not exist"; fi
done

# 3. Switches of the programs, as their --help prints them.
mirel_help=$(QT_QPA_PLATFORM=offscreen timeout 20 "$bin/mirel32" --help 2>&1) || fail "mirel32 --help failed"
glyphor_help=$(QT_QPA_PLATFORM=offscreen timeout 20 "$bin/glyphor" --help 2>&1) || fail "glyphor --help failed"
ctl_help=$(timeout 20 "$bin/mirelctl" --help 2>&1)
# A switch: a slash or dash, then a word, alone or before its value (`/splash 0`), as the docs write them beside the
# program; bus paths (/Mirel/...) and files are not switches.
for page in "${docs[@]}"; do
    while IFS= read -r line; do
        prog=$(sed -E 's#^(build/bin/)?([a-z0-9]+).*#\2#' <<<"$line")
        for sw in $(sed -E 's#^(build/bin/)?[a-z0-9]+##' <<<"$line" | grep -oE '(^|[[:space:]])(/[A-Za-z]+|--?[a-z][a-z-]*)\b' |
                    tr -d ' '); do
            case $prog in
            mirel32) help=$mirel_help ;;
            glyphor) help=$glyphor_help ;;
            mirelctl) help=$ctl_help ;;
            *) continue ;;
            esac
            [ "$prog" = mirelctl ] && [ "$sw" = "-" ] && continue
            [ "$sw" = "--help" ] && continue  # the call above shows it works
            if grep -qiF -- "$sw" <<<"$help"; then pass; else fail "$page: '$prog $sw' is not in $prog --help"; fi
        done
    done < <(code_of "$page" | grep -E '^(build/bin/)?(mirel32|glyphor|mirelctl)( |$)')
done
# The switches README lists after "mirel32 --help ... the common ones are".
# (a slash and a word of small letters, or of capitals: /Mirel is the bus's root path, not a switch)
for sw in $(grep -oE '`/([a-z][A-Za-z]*|[A-Z]+)( [^`]*)?`' README.md | tr -d '`' | awk '{ print $1 }' | sort -u); do
    if grep -qiF -- "$sw" <<<"$mirel_help"; then pass; else fail "README names the switch $sw, which mirel32 --help does not list"; fi
done

# 4. mirelctl's verbs: `mirelctl image atlas|carto`, `mirelctl --describe`.
for verb in $(for page in "${docs[@]}"; do code_of "$page"; done | grep -oE '(^|/|[[:space:]])mirelctl (image [a-z]+|--[a-z]+)' |
              sed -E 's/.*mirelctl //' | tr ' ' '_' | sort -u); do
    v=${verb//_/ }
    [ "$v" = "--help" ] && continue
    if grep -qF -- "mirelctl $v" <<<"$ctl_help"; then pass; else fail "mirelctl $v is not in mirelctl --help"; fi
done

echo "docs: $checks checks passed, $failures failed"

[ "$failures" -eq 0 ]
