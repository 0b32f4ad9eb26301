# Ir of calls into one kind of function from outside that kind, in one
# callgrind profile part: pass the file twice. -v kind=codec (the default):
# the codecs, functions whose source is under ecc/; -v kind=board: the
# board's bus entry points, the methods of hw::Bus and of the null board
# (all the work behind a bus access, which on the target is one load or
# store).
function idname(s, kind,    id, rest) {
  # "(id) name" or "(id)"; without compression the name alone.
  if (s ~ /^\([0-9]+\)/) {
    id = s; sub(/\).*/, "", id); sub(/^\(/, "", id)
    rest = s; sub(/^\([0-9]+\) ?/, "", rest)
    if (rest != "") names[kind, id] = rest
    return names[kind, id]
  }
  return s
}
function isecc(f) { return f ~ /\/ecc\/[^\/]*$/ }
function isboard(n) { return n ~ /^(hw::Bus::|nullboard::NullBoard::)/ }
function inside(fname, file) { return kind == "board" ? isboard(fname) : isecc(file) }
FNR == NR {
  if ($0 ~ /^fl=/) curfile = idname(substr($0, 4), "f")
  else if ($0 ~ /^(fi|fe|cfi|cfl)=/) idname(substr($0, 5), "f")
  else if ($0 ~ /^fn=/) { fn = idname(substr($0, 4), "n"); if (!(fn in fnfile)) fnfile[fn] = curfile }
  else if ($0 ~ /^cfn=/) idname(substr($0, 5), "n")
  next
}
$0 ~ /^fl=/ { curfile = idname(substr($0, 4), "f"); next }
$0 ~ /^fn=/ { fn = idname(substr($0, 4), "n"); next }
$0 ~ /^(cfi|cfl)=/ { cfile = idname(substr($0, 5), "f"); next }
$0 ~ /^cfn=/ { cfn = idname(substr($0, 5), "n"); next }
$0 ~ /^calls=/ { incall = 1; next }
incall {
  callee = cfile != "" ? cfile : fnfile[cfn]
  if (inside(cfn, callee) && !inside(fn, fnfile[fn])) cost += $2
  incall = 0; cfile = ""
  next
}
END { printf "%.0f\n", cost }
