// The settings window's tests wait on the window's own events until what they expect holds.
#ifndef PENDISPLAY_TESTS_SETTINGS_SETTLE_H
#define PENDISPLAY_TESTS_SETTINGS_SETTLE_H

#include <QTest>

// Waits until done() holds, the window's events running meanwhile; false
// when it never did within the deadline only a failure reaches.
template <typename F> bool settle(F &&done)
{
	for (int i = 0; i < 2000 && !done(); i++)
		QTest::qWait(10);
	return done();
}

#endif
