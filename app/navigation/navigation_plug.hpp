#pragma once
// Plugs car navigation (route/navigation) into the main screen's hook: the route card's start
// button, the guidance view, the route markers, the step list and the driving notice. Headless
// runs may send every spoken prompt to numbered WAV files: the setting "SpeechOutputFile" names
// the first ("speech.wav" gives "speech-001.wav", "speech-002.wav", …).
class RouteNavigationViewController;
class RouteDetailInNavigationViewController;

void plugCarNavigation();
// The plugged-in guidance screen and step list (tests read them); null before the plug.
RouteNavigationViewController* pluggedGuidanceScreen();
RouteDetailInNavigationViewController* pluggedStepList();
