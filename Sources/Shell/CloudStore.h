#pragma once

#include <string>

// The cloud key-value store of the player: a folder with one file per key (the value's bytes,
// unchanged). The glue keeps one string under "sSaveDate" there. The handlers use the store
// directly; the controller only synchronises it (there is no remote side to meet here).

// The store's folder; empty (the default): nothing is stored and every read finds nothing.
void ICloud_SetStoreFolder(const std::string& folder);
void ICloud_Create();
void ICloud_Synchronize();
void ICloud_GetContent();
void ICloud_SetContent(const char* text);
