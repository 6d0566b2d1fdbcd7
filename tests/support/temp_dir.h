// A fresh folder under /tmp for one test, removed with everything in it.
#ifndef PENDISPLAY_TEST_TEMP_DIR_H
#define PENDISPLAY_TEST_TEMP_DIR_H

#include <string>

class TempDir {
public:
	TempDir();
	~TempDir();
	const std::string &path() const { return path_; }

private:
	std::string path_;
};

#endif
