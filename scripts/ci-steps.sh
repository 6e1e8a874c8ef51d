# Sourced by .ci/run and scripts/hunt-flaky: the test steps of CI, each a build folder, what it
# is configured with, what it builds and which tests it runs, in one place.
#   asan   everything built, every test under AddressSanitizer and UBSan (the README's test command)
#   tsan   the suites that start threads (tests/tsan_suites.txt) under ThreadSanitizer
#   plain  every test in a plain build without debug info (not run by CI: the address step runs the
#          same tests; for scripts/hunt-flaky and a developer's comparison)
# Needs $root (the checkout).

# ci_step_config STEP: sets, for STEP, ci_dir (its build folder), ci_cmake_args, ci_targets (what it
# builds; empty: everything) and ci_filter (its ctest selection).
ci_step_config() {
  local step=$1
  local dir cmake_args="" targets="" filter=()
  case $step in
    plain)
      dir=$root/build
      # Nothing in this step reads debug info (a crash stack names functions by symbol): a folder
      # made here builds without it, a fifth faster to compile, far faster to link, a fraction of
      # the disk. A developer's existing build/ keeps what it was configured with.
      [[ -e $dir/CMakeCache.txt ]] || cmake_args="-DVURN_DEBUG_INFO=none" ;;
    asan)
      # The README's test command as it is: everything built (the benchmarks and tools must
      # compile) with the checkers scripts/test gives a folder it makes, every test run.
      dir=$root/build-asan ;;
    tsan)
      dir=$root/build-tsan
      cmake_args="-DVURN_TSAN=ON -DVURN_BENCH=OFF"
      local suites
      mapfile -t suites < <(grep -vE '^\s*(#|$)' "$root/tests/tsan_suites.txt")
      targets="${suites[*]}"
      local labels
      labels=$(IFS='|'; echo "${suites[*]}")
      # The launch-URL and run-script cases (the documented flows among them) run the program
      # itself as a child: built with the race checker, Mesa's EGL there trips over its own locks,
      # made before the checker started, and makes no textures context, and the program carries
      # none of the tests' suppressions for fontconfig and Pango. The same code runs in-process in
      # the other app-shell cases. The analytics events session runs the program as well (twice).
      # The mixed upload's kill case forks children that start threads, which the checker does not
      # support.
      # The main screen's gesture and control sessions drive its single-threaded UI through
      # thousands of drawn frames (three quarters of this step's time on two cores); the threads
      # they meet, the textures thread and the URL loader, race-check in the main-screen cases
      # kept here (launch, overlays, tool bar over the service, frame loop, layout), and the
      # sessions themselves run plainly and under ASan.
      local unthreaded='LocationControls|LocationSession|ZoomControls|ZoomSliderSession|UIModeSession'
      unthreaded+='|MapGesturesSession|FloatingToolBarSession'
      # So do the route-on-map, favourites and settings sessions (the last two on the real clock,
      # which the checker's pace under load overruns); their threads, the loaders, the login
      # server's and the downloads, race-check in their own suites.
      unthreaded+='|RouteOnMapSession|FavouritesSession|SettingsOfflineSession'
      # Likewise the main screen's transit, nearby, street-view and navigation sessions (thousands
      # of drawn frames each; navigation's speech queue, the panorama's request thread and the
      # loaders race-check in their own suites) and the bus-line session on the real clock.
      unthreaded+='|TransitSession|NearbySession|StreetViewSession|NavigationSession|BusLinesSession'
      # The settings' web pages run WebKit, whose own threads the checker cannot see into (it
      # reports races inside libWPEWebKit); the web view's suites stay out of this step as well.
      unthreaded+='|WebPagesTest'
      # The cases that fork a child which then starts threads (the global queue's first block
      # there), which the checker does not support either.
      local forking='GlobalQueue\.RunsBlocksInAForkedChild|StrategyStoreTest\.AKillWhileStoringLeavesOneWholeStrategy'
      filter=(-L "^($labels)\$"
              -E "^((LaunchURLProcess|RunScript|DocsSessions/RunScriptFlows|OfflineResumeProcess|AnalyticsEventsSession|MixUploadKill|$unthreaded)\.|($forking)\$)") ;;
    *)
      echo "ci_step_config: no step named $step (asan, tsan, plain)" >&2
      return 2 ;;
  esac
  ci_dir=$dir
  ci_cmake_args=$cmake_args
  ci_targets=$targets
  ci_filter=("${filter[@]}")
}

# ci_build_step STEP: configures and builds what STEP's tests need.
ci_build_step() {
  ci_step_config "$1" || return
  BUILD_DIR="$ci_dir" VURN_CMAKE_ARGS="$ci_cmake_args" VURN_BUILD_TARGETS="$ci_targets" \
    VURN_BUILD_ONLY=1 "$root/scripts/test"
}

# ci_test_step STEP [ctest options...]: runs STEP's tests in its built folder.
ci_test_step() {
  ci_step_config "$1" || return
  shift
  BUILD_DIR="$ci_dir" VURN_TEST_ONLY=1 "$root/scripts/test" "${ci_filter[@]}" "$@"
}

# ci_run_step STEP [ctest options...]: configures, builds and runs STEP's tests.
ci_run_step() {
  ci_build_step "$1" && ci_test_step "$@"
}
