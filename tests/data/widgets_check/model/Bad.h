#pragma once
// Fixture: a core header that wrongly pulls in a widget.
#include <QString>
#include <QPushButton>
