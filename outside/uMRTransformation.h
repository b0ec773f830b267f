// Point transformations between two coordinate systems on the projection library. Every thread that transforms
// keeps one projection context of its own with the transformations it has used, one per pair of systems; the first
// transformation of a pair in the process is made by the library's database, every further thread clones it.
#pragma once

#include "outside/uMRCSManager.h"

#include <cstddef>

// The text the projection library takes for a system (the EPSG:5514 of a negated system).
QString ProjDefinitionOf(const TCoordSysDef &def);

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
