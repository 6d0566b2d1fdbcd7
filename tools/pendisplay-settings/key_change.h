// A control's change of one key of the profile, in the file's words, for the window to check and save.
#ifndef PENDISPLAY_SETTINGS_KEY_CHANGE_H
#define PENDISPLAY_SETTINGS_KEY_CHANGE_H

#include <functional>
#include <string>

// value as `pendisplay-tool config set KEY VALUE` takes it; empty: the key
// back to its default, as `config reset KEY`.
using KeyChange = std::function<void(const std::string &key, const std::string &value)>;

#endif
