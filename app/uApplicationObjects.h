// The process-wide references of mirel32 and the start-up routines that create the automation application object
// together with the internal application object, and link them.
#pragma once

#include <memory>

class TMainF;
class TMirel32_;
class TMirelParams_;

// The internal application object: nil until its constructor has returned, and for the whole run when the start
// failed.
extern TMirel32_ *AppObject;
// The main form.
extern TMainF *MainF;
// The parameter object the entry made; CreateApplicationObjects hands it to the application object.
extern std::unique_ptr<TMirelParams_> AppParams;

// Splash, automation object, application object, link; true when both objects exist. An exception of the
// application object's constructor passes out.
bool CreateApplicationObjects();
// Releases the automation object, then frees the application object (exceptions ignored).
void FreeApplicationObjects();
