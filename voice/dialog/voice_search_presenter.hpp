#pragma once
// Plugs the voice-search dialog into the search bar's voice button and the route edit screen's
// voice input: the dialog is shown over the screen and hands its candidates to it. Called once at
// launch; main thread.
void plugVoiceSearch();
