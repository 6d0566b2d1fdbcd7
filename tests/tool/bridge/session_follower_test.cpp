// The bridge's session follower against the login1 stand-in on a system bus of its own: the session found, its switches followed.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "bridge/session_follower.h"
#include "login1_bed.h"

namespace {

// Waits on the follower's descriptor until Active changes; a deadline
// only a failure reaches.
bool follow_until_changed(SessionFollower &f, std::string &why)
{
	for (int round = 0; round < 100; round++) {
		pollfd p = {f.fd(), f.events(), 0};
		if (poll(&p, 1, 200) < 0)
			return false;
		if (f.changed(why))
			return true;
	}
	return false;
}

// Nothing waits on the bus: the bridge's poll would sleep.
bool quiet(const SessionFollower &f)
{
	pollfd p = {f.fd(), f.events(), 0};
	return poll(&p, 1, 0) == 0;
}

class SessionFollow : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(bed.ready()) << bed.log();
		setenv("XDG_SESSION_ID", own.c_str(), 1);
	}
	void TearDown() override { unsetenv("XDG_SESSION_ID"); }

	std::string own = own_session_id(), other = own + "0";
	Login1Bed bed{{own, other}};
};

} // namespace

TEST_F(SessionFollow, FindsItsOwnSessionAsLogindNamesIt)
{
	SessionFollower f;
	std::string why;
	ASSERT_TRUE(f.open(why)) << why << bed.log();
	EXPECT_TRUE(f.following());
	EXPECT_EQ(f.id(), own);
	// logind's object path: the id escaped as a bus path ("1" is "_31").
	char *path = nullptr;
	ASSERT_GE(sd_bus_path_encode("/org/freedesktop/login1/session", own.c_str(), &path), 0);
	EXPECT_EQ(f.path(), path);
	free(path);
	EXPECT_TRUE(f.active());
	EXPECT_GE(f.fd(), 0);
	EXPECT_TRUE(quiet(f));
}

TEST_F(SessionFollow, TellsEachSwitchAwayAndBack)
{
	SessionFollower f;
	std::string why;
	ASSERT_TRUE(f.open(why)) << why << bed.log();
	for (bool active : {false, true, false, true}) {
		ASSERT_TRUE(bed.activate(active ? own : other)) << bed.log();
		ASSERT_TRUE(follow_until_changed(f, why)) << "to " << (active ? "active" : "inactive") << why << bed.log();
		EXPECT_EQ(f.active(), active);
		EXPECT_TRUE(f.following());
		EXPECT_TRUE(quiet(f));
	}
	// Activating the session that is active already changes nothing.
	ASSERT_TRUE(bed.activate(own));
	ASSERT_TRUE(bed.activate(other));
	ASSERT_TRUE(follow_until_changed(f, why));
	EXPECT_FALSE(f.active());
}

// A PropertiesChanged that names Active without its value: the follower
// asks for it.
TEST_F(SessionFollow, AsksForAnActiveNamedWithoutItsValue)
{
	Login1Bed invalidating({own, other}, true);
	ASSERT_TRUE(invalidating.ready()) << invalidating.log();
	SessionFollower f;
	std::string why;
	ASSERT_TRUE(f.open(why)) << why << invalidating.log();
	for (bool active : {false, true}) {
		ASSERT_TRUE(invalidating.activate(active ? own : other)) << invalidating.log();
		ASSERT_TRUE(follow_until_changed(f, why)) << why << invalidating.log();
		EXPECT_EQ(f.active(), active);
		EXPECT_TRUE(quiet(f));
	}
}

TEST_F(SessionFollow, StartsInactiveWhenAnotherSessionHasTheSeat)
{
	ASSERT_TRUE(bed.activate(other)) << bed.log();
	SessionFollower f;
	std::string why;
	ASSERT_TRUE(f.open(why)) << why << bed.log();
	EXPECT_FALSE(f.active());
	ASSERT_TRUE(bed.activate(own));
	ASSERT_TRUE(follow_until_changed(f, why)) << why;
	EXPECT_TRUE(f.active());
}

// Where logind has no session of this process, or there is no bus, nothing
// is followed and the pen stays with the bridge.
TEST_F(SessionFollow, NoSessionNothingFollowed)
{
	struct Row {
		bool bus;
		std::string why;
	} rows[] = {
		{true, "logind does not give session " + own + ": No session '" + own + "' known"},
		{false, "no system bus: "},
	};
	for (const Row &r : rows) {
		// A logind of other sessions only, its bus given to this process.
		Login1Bed elsewhere({other});
		ASSERT_TRUE(elsewhere.ready()) << elsewhere.log();
		if (!r.bus)
			elsewhere.stop_bus();
		SessionFollower f;
		std::string why;
		EXPECT_FALSE(f.open(why)) << r.why;
		EXPECT_EQ(why.rfind(r.why, 0), 0u) << why;
		EXPECT_FALSE(f.following());
		EXPECT_TRUE(f.active());
		EXPECT_EQ(f.fd(), -1);
		EXPECT_FALSE(f.changed(why));
	}
}

// The bus gone while the session was away: logind can no longer say, and
// the pen goes back to whoever may open it.
TEST_F(SessionFollow, ABusThatGoesEndsTheFollowing)
{
	SessionFollower f;
	std::string why;
	ASSERT_TRUE(f.open(why)) << why << bed.log();
	ASSERT_TRUE(bed.activate(other));
	ASSERT_TRUE(follow_until_changed(f, why));
	ASSERT_FALSE(f.active());
	bed.stop_bus();
	ASSERT_TRUE(follow_until_changed(f, why));
	EXPECT_TRUE(f.active());
	EXPECT_FALSE(f.following());
	EXPECT_EQ(why.rfind("the system bus went away", 0), 0u) << why;
}
