// A host that loads the library at run time and finds the five calls by their plain names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "output_capture.h"
#include "pendisplay.h"

namespace {

// Loads the library by path and reaches its functions and variables through dlsym, as a host
// without link-time knowledge would. The handle is never closed, so tests in one process share one
// loaded copy and its state. Both tests therefore need a process in which nothing has attached or
// registered yet.
struct Library {
	void *handle = dlopen(PENDISPLAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
	template <typename T> T *get(const char *name) { return reinterpret_cast<T *>(dlsym(handle, name)); }
};

void on_point(tagPEN_POINT *, const char *) {}

} // namespace

TEST(DlopenHost, FindsTheFiveCallsAndTheDriverState)
{
	Library lib;
	ASSERT_NE(lib.handle, nullptr) << dlerror();
	for (const char *name : {"GetDeviceStatus", "GetDeviceInfo", "RegisterEvents", "UnregisterEvents", "SetPenMouse"})
		EXPECT_NE(lib.get<void>(name), nullptr) << name;

	EXPECT_EQ(*lib.get<int>("fd"), -1);
	EXPECT_EQ(*lib.get<int>("isPrimary"), -2);
	EXPECT_EQ(*lib.get<int>("is_firtStartupTimer"), 1);
	EXPECT_EQ(*lib.get<int>("limit"), 10);
	EXPECT_EQ(*lib.get<int>("ioctrl_fd"), -1);
	EXPECT_EQ(*lib.get<long>("globel_expand_with"), 0);
}

TEST(DlopenHost, AnswersNoDeviceBeforeAnAttach)
{
	Library lib;
	ASSERT_NE(lib.handle, nullptr) << dlerror();
	auto register_events = lib.get<int(tagLISTENER_GROUP *)>("RegisterEvents");
	auto unregister_events = lib.get<int(tagLISTENER_GROUP *)>("UnregisterEvents");
	auto get_device_info = lib.get<int(tagDEVICE_INFO *)>("GetDeviceInfo");
	auto set_pen_mouse = lib.get<int(int)>("SetPenMouse");

	tagLISTENER_GROUP listener = {on_point, nullptr, "host"};
	tagDEVICE_INFO info;
	// A non-zero fill makes any write by the refused call show up against the copy.
	memset(&info, 0xA5, sizeof info);
	tagDEVICE_INFO untouched = info;

	Captured quiet = capture_output([&] {
		EXPECT_EQ(register_events(&listener), 1);
		EXPECT_EQ(unregister_events(&listener), 1);
	});
	// Both calls return before their message when no descriptor is published.
	EXPECT_EQ(quiet.out, "");

	Captured info_out = capture_output([&] { EXPECT_EQ(get_device_info(&info), 1); });
	EXPECT_EQ(info_out.out, "+++++GetdevInfo fd=-1 1\n");
	EXPECT_EQ(memcmp(&info, &untouched, sizeof info), 0);

	Captured mode = capture_output([&] { EXPECT_EQ(set_pen_mouse(0), 0); });
	// The bytes are echoed even though the send fails, and the call still returns 0. 0x80 prints
	// as 0xffffff80 because it is widened as a signed char.
	EXPECT_EQ(mode.out, "SetPenMouse flag=0\n0xffffff80  0x6  0x64  0x3  0x9  0x4  0x2  0x2  \nSendData1 size:-1\n");
	// 2048 ints of 4 bytes step over the 8192 bytes of slots and land on the registry's size.
	EXPECT_EQ(lib.get<int>("g_listerner_list")[1024 * 2], 0) << "registry still empty";
}
