#!/usr/bin/env bash
# korven-cli asset against the page embedded in this build.
set -u
cli="$1"
build_dir="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

page=$("$cli" asset /index.html) || fail "asset /index.html exits non-zero"
# The page's own script and style sheet, as the built page names them.
script=$(grep -o 'src="/assets/[^"]*\.js"' <<<"$page" | head -1 | sed 's/^src="//; s/"$//')
style=$(grep -o 'href="/assets/[^"]*\.css"' <<<"$page" | head -1 | sed 's/^href="//; s/"$//')
[[ -n "$script" ]] || fail "the page names no module script"

header() { sed -n '1,/^$/p' <<<"$1"; }
body() { sed '1,/^$/d' <<<"$1"; }

check_page() {  # check_page ARG
  local out
  out=$("$cli" asset "$1") || { fail "asset '$1' exits non-zero"; return; }
  [[ "$(head -1 <<<"$out")" == "Content-Type: text/html" ]] || fail "asset '$1': not text/html"
  grep -q "^Content-Security-Policy: default-src 'self'; .*frame-src 'none'" <<<"$(header "$out")" ||
    fail "asset '$1': no policy line"
  grep -q "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='" <<<"$(header "$out")" ||
    fail "asset '$1': no digest of empty content"
  [[ "$(body "$out")" == "$(body "$page")" ]] || fail "asset '$1': not the page"
  grep -q '<div id="root"></div>' <<<"$out" || fail "asset '$1': no root element"
}
for path in / "" /index.html /settings "/../%2Fetc" "korven://localhost" "/assets/"; do check_page "$path"; done

check_file() {  # check_file PATH TYPE
  local out
  out=$("$cli" asset "$1") || { fail "asset '$1' exits non-zero"; return; }
  [[ "$(head -1 <<<"$out")" == "Content-Type: $2" ]] || fail "asset '$1': want $2, got $(head -1 <<<"$out")"
  grep -q '^Content-Security-Policy' <<<"$(header "$out")" && fail "asset '$1': has a policy line"
  [[ "$(body "$out")" != "$(body "$page")" ]] || fail "asset '$1': answered with the page"
}
check_file "$script?x#y" text/javascript
check_file "korven://localhost$script" text/javascript
[[ -n "$style" ]] && check_file "$style" text/css

"$cli" asset >/dev/null 2>&1; [[ $? == 2 ]] || fail "asset without PATH is not a usage error"

((failures == 0)) || exit 1
echo "asset: all passed"
