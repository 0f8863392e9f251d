#pragma once
// drawGraph: the one painter of the graphs, for the page on the screen, on paper and in the
// clipboard's copy. It draws a prepared GraphScene into any QPainter, with the scene's graph box
// mapped onto `target`, in 1-px lines without antialiasing.
#include <QRect>

#include "view/model/GraphScene.h"

class QPainter;

void drawGraph(QPainter& painter, const GraphScene& scene, const QRect& target);
