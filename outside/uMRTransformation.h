// Point transformations between two coordinate systems on the projection library. Every thread that transforms
// keeps one projection context of its own with the transformations it has used, one per pair of systems; the first
// transformation of a pair in the process is made by the library's database, every further thread clones it.
#pragma once

#include "outside/uMRCSManager.h"

#include <cstddef>

// The text the projection library takes for a system (the EPSG:5514 of a negated system).
QString ProjDefinitionOf(const TCoordSysDef &def);

// The area of use of a system as its authority gives it, in degrees (east is less than west for an area across the
// antimeridian); false when the projection library knows none.
bool AreaOfUse(const TCoordSysDef &def, double &west, double &south, double &east, double &north);

// A transformation between two systems (a value: the two systems). Usable from any thread.
class TCoordTransform {
public:
    TCoordTransform() = default;
    TCoordTransform(const TCoordSysDef &source, const TCoordSysDef &target);

    // True when a transformation is set (two systems are known).
    bool IsSet() const { return FSet; }
    // True when the two systems are the same (points stay as they are).
    bool IsIdentity() const { return FSet && FSource.ID == FTarget.ID; }
    const TCoordSysDef &Source() const { return FSource; }
    const TCoordSysDef &Target() const { return FTarget; }
    // False when the library has no transformation between the two systems.
    bool Available() const;
    // Transforms count points in place (inverse: from the target system into the source system). A point without
    // an image, or with a coordinate that is not finite, becomes NaN in both coordinates. Answers the number of such
    // points; every point counts when the library has no transformation.
    std::size_t Transform(double *h, double *v, std::size_t count, bool inverse = false) const;
    // One point; false (the point unchanged) when it has no image.
    bool TransformPoint(double &h, double &v, bool inverse = false) const;
    // Where the source system is defined, in its own coordinates: a geographic system's whole earth (longitudes
    // from -360 to 360, for data written past the antimeridian), else its area of use taken into it; false when
    // that is not known.
    bool SourceBounds(double &hMin, double &vMin, double &hMax, double &vMax) const;
    // The box of the source system that the target system's area of use grown by margin degrees on every side
    // covers: data beyond it lie far outside where the target system can show them. False when there is no such
    // limit (the grown area covers the earth, or its area of use is unknown or cannot be taken into the source
    // system).
    bool TargetAreaInSource(double margin, double &hMin, double &vMin, double &hMax, double &vMax) const;
    // The process-wide count of projection contexts made so far (one per thread that transformed).
    static qint32 ContextCount();

private:
    TCoordSysDef FSource, FTarget;
    bool FSet = false;
};

class TMRPointTransformation : public TComObject, public IMRPointTransformation {
public:
    TMRPointTransformation(const TCoordSysDef &source, const TCoordSysDef &target);

    qint32 sourceID() override { return FTransform.Source().ID; }
    qint32 targetID() override { return FTransform.Target().ID; }
    qint32 transform(double &h, double &v) override;
    qint32 transformPoints(double *h, double *v, qint32 count) override;

    // The two systems (for drawing on other threads without calling the object).
    const TCoordTransform &Transform() const { return FTransform; }

    // Statuses of transform besides 0.
    static constexpr qint32 StatusNoTransformation = 1; // the projection library refused the two systems
    static constexpr qint32 StatusOutside = 2;          // the point has no image in the target system

private:
    TCoordTransform FTransform;
};
