// The cheapest process there is: what starting and ending any program costs under Wine, and the
// working set that every process has before it does anything.
int wmain() {
  return 0;
}
