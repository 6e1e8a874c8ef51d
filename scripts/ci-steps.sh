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
      dir=$root/build
      # Nothing in this step reads debug info (a crash stack names functions by symbol): a folder
      # made here builds without it, a fifth faster to compile, far faster to link, a fraction of
      # the disk. A developer's existing build/ keeps what it was configured with.
      [[ -e $dir/CMakeCache.txt ]] || cmake_args="-DVURN_DEBUG_INFO=none" ;;
    asan)
      dir=$root/build-asan
      cmake_args="-DVURN_SANITIZE=ON -DVURN_BENCH=OFF"
      targets=vurn_tests
      # The tool bar's headless session passes here too, but the leak check at its exit trips over
      # a dynamic-TLS record that the GL driver's libraries leave behind ("Tracer caught signal
      # 11"), in about half of the runs under load; it runs in the plain step.
      # The navigation session draws 107 s of script frame by frame, most of it a tilted map in
      # software (about a minute and 130 processor-seconds plainly), past the five-minute limit at
      # the address checker's pace; navigation's own suite, which drives a whole trip fix by fix,
      # runs here.
      filter=(-E '^(FloatingToolBarSession|NavigationSession)\.') ;;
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
      echo "ci_run_step: no step named $step (plain, asan, tsan)" >&2
      return 2 ;;
  esac
  BUILD_DIR=$dir VURN_CMAKE_ARGS=$cmake_args VURN_BUILD_TARGETS=$targets "$root/scripts/test" "${filter[@]}" "$@"
}
