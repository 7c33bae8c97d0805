#pragma once

// Work the main window needs from Qt that does not depend on the window itself, started on threads
// of their own when the application opens, so that it runs while the database opens:
// - the font list (the font system reads its whole configuration the first time it is asked);
// - the image-format plug-ins, which the menu bar loads all of to read its overflow button's picture.
// The window's code runs unchanged: it only finds this work done (or waits for the rest of it).
namespace StartUpWarming {

// Made first thing in main(), before the application object: the font configuration is read on a
// thread of its own while the application object starts, and the same thread lists the fonts as
// soon as Begin says the application object exists. Waits for that thread when it goes.
class EarlyFonts
{
public:
    EarlyFonts();
    ~EarlyFonts();
    EarlyFonts(const EarlyFonts &) = delete;
    EarlyFonts &operator=(const EarlyFonts &) = delete;
};

// Starts both (or lets the early font thread go on); does nothing when they are already started.
void Begin();
// Waits until the font list is read; returns at once when Begin was not called.
void WaitForFonts();
// Waits until everything begun is done (before the application object goes).
void Finish();

} // namespace StartUpWarming
