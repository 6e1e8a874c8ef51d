# Sourced by .ci/run and scripts/hunt-flaky: the test steps of CI, each a build folder, what it
# is configured with, what it builds and which tests it runs, in one place.
#   plain  every test (the README's test command), everything built
#   asan   every test under AddressSanitizer and UBSan; builds what the tests run (vurn_tests)
#   tsan   the suites that start threads (tests/tsan_suites.txt) under ThreadSanitizer
# Needs $root (the checkout).

# ci_run_step STEP [ctest options...]: configures, builds and runs STEP's tests through scripts/test.
ci_run_step() {
  local step=$1
  shift
  local dir cmake_args="" targets="" filter=()
  case $step in
    plain)
      dir=$root/build ;;
    asan)
      dir=$root/build-asan
      cmake_args="-DVURN_SANITIZE=ON -DVURN_BENCH=OFF"
      targets=vurn_tests
      # The tool bar's headless session passes here too, but the leak check at its exit trips over
      # a dynamic-TLS record that the GL driver's libraries leave behind ("Tracer caught signal
      # 11"), in about half of the runs under load; it runs in the plain step.
      filter=(-E '^FloatingToolBarSession\.') ;;
    tsan)
      dir=$root/build-tsan
      cmake_args="-DVURN_TSAN=ON -DVURN_BENCH=OFF"
      local suites
      mapfile -t suites < <(grep -vE '^\s*(#|$)' "$root/tests/tsan_suites.txt")
      targets="${suites[*]}"
      local labels
      labels=$(IFS='|'; echo "${suites[*]}")
      # The launch-URL and run-script cases run the program itself as a child: built with the
      # race checker, Mesa's EGL there trips over its own locks, made before the checker started,
      # and makes no textures context, and the program carries none of the tests' suppressions for
      # fontconfig and Pango. The same code runs in-process in the other app-shell cases.
      filter=(-L "^($labels)\$" -E '^(LaunchURLProcess|RunScript)\.') ;;
    *)
      echo "ci_run_step: no step named $step (plain, asan, tsan)" >&2
      return 2 ;;
  esac
  BUILD_DIR=$dir VURN_CMAKE_ARGS=$cmake_args VURN_BUILD_TARGETS=$targets "$root/scripts/test" "${filter[@]}" "$@"
}
