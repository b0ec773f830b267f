// The outside servers that draw with the symbol model. Their interfaces live in outside/; the implementations here
// register their ProgIDs with the class-factory registry when the program starts.
#pragma once

// Registers the creators of every server of this folder (idempotent). Both programs and the tests call it once.
void RegisterOutsideDrawServers();
