// The tip's feel: five steps of the pressure curve, the one in force selected, none for a curve drawn by hand.
#include "tip_feel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

// Softer bends the curve up (a light press gives more), firmer down; the
// steps are symmetric about the diagonal, in numbers the file spells short.
const profile::Curve presets[TipFeel::steps] = {
	{0, 0.6, 0.4, 1},
	{0, 0.3, 0.7, 1},
	{0, 0, 1, 1},
	{0.3, 0, 1, 0.7},
	{0.6, 0, 1, 0.4},
};
const char *names[TipFeel::steps] = {"Softest", "Soft", "Linear", "Firm", "Firmest"};

} // namespace

const profile::Curve &TipFeel::preset(int i)
{
	return presets[i];
}

TipFeel::TipFeel(QWidget *parent) : QWidget(parent), group_(new QButtonGroup(this))
{
	auto *row = new QHBoxLayout(this);
	row->setContentsMargins(0, 0, 0, 0);
	row->addWidget(new QLabel("Tip feel:"));
	for (int i = 0; i < steps; i++) {
		auto *b = new QRadioButton(names[i]);
		group_->addButton(b, i);
		row->addWidget(b);
	}
	custom_ = new QLabel("custom curve");
	custom_->setEnabled(false);
	row->addWidget(custom_);
	row->addStretch(1);
	connect(group_, &QButtonGroup::idClicked, this, [this](int i) {
		if (chosen_)
			chosen_(presets[i]);
	});
}

void TipFeel::show_curve(const profile::Curve &c)
{
	int match = -1;
	for (int i = 0; i < steps; i++)
		if (presets[i] == c)
			match = i;
	custom_->setVisible(match < 0);
	if (match >= 0) {
		group_->button(match)->setChecked(true);
		return;
	}
	// An exclusive group keeps one button checked; none is what a curve
	// of no step shows.
	group_->setExclusive(false);
	for (QAbstractButton *b : group_->buttons())
		b->setChecked(false);
	group_->setExclusive(true);
}

int TipFeel::chosen() const
{
	return group_->checkedId();
}

QAbstractButton *TipFeel::step(int i) const
{
	return group_->button(i);
}
