// Makes and removes a test's temporary folder.
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>

TempDir::TempDir()
{
	char tmpl[] = "/tmp/pendisplay-test-XXXXXX";
	path_ = mkdtemp(tmpl);
}

TempDir::~TempDir()
{
	std::error_code ignored;
	std::filesystem::remove_all(path_, ignored);
}
