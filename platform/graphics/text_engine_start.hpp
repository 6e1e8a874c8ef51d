#pragma once
// Making the text engine ahead of the first text: its font map, and the font library's
// configuration, which the library reads on a thread it starts. A program calls it before its other
// threads load large libraries: no new thread can start while another thread's library load is
// under way, so the first label would wait for that load and then for the configuration. Any thread.
namespace platform {

void prepareTextEngine();

// Loads the system fonts' faces, and lays out and draws a few glyphs of each script the screens
// show in them, so that the first screen's texts need not: tens of milliseconds with a large CJK
// font, which a thread that would otherwise wait can spend ahead. Any thread.
void warmSystemFonts();

}  // namespace platform
