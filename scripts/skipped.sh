#!/usr/bin/env bash
# usage: scripts/skipped.sh DIR
# Lists the tests that skipped, each with the reason its GTEST_SKIP gave,
# from the GoogleTest XML reports in DIR (every test binary run with
# GTEST_OUTPUT=xml:DIR/ writes one there). A skip is a test that did not
# run, so CI shows each one and why rather than counting it as passed.
set -euo pipefail
dir="${1:?usage: scripts/skipped.sh DIR}"
shopt -s nullglob
reports=("$dir"/*.xml)
# Each <testcase ... result="skipped"> is followed by its <skipped> element,
# whose message is "file:line", a line feed, then the reason, all on one
# line with XML's escapes; a reason of several lines is shown as one.
list=$(awk '
  function attr(line, key) {
    if (!match(line, " " key "=\"[^\"]*\"")) return ""
    return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
  }
  function unescape(s) {
    gsub(/ *&#x0A; */, " ", s)
    sub(/ +$/, "", s)
    gsub(/&lt;/, "<", s)
    gsub(/&gt;/, ">", s)
    gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "'\''", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /<testcase / && /result="skipped"/ { test = attr($0, "classname") "." attr($0, "name"); next }
  test != "" && /<skipped / {
    reason = attr($0, "message")
    sub(/^[^&]*&#x0A;/, "", reason)
    reason = unescape(reason)
    print "  " test ": " (reason == "" ? "(no reason given)" : reason)
    test = ""
  }
' ${reports[@]+"${reports[@]}"} /dev/null | LC_ALL=C sort)
if [ -z "$list" ]; then
  echo "skipped tests: none"
else
  echo "skipped tests ($(printf '%s\n' "$list" | wc -l)):"
  printf '%s\n' "$list"
fi
