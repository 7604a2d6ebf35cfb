#pragma once

class ProjectData;

// The settings block just read held a damaged count of measuring objects:
// the document reader takes the highest series its photos name instead.
bool SeriesCountTakenFromPhotos(const ProjectData& data);
