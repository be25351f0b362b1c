# Sourced by the scripts that judge a recording by atest, the independent
# decoder, so that they all read its output the same way.

# atest's decoded lines in the station's monitor form, "CALL>DEST,PATH: info":
# without colours or the "[0] " before each, ": " after the header, control
# bytes shown as <0xNN>.
atest_lines() {
  atest -B 1200 "$1" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | sed -n 's/^\[[0-9.]*\] //p' | sed 's/:/: /'
}
