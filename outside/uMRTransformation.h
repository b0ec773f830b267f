// Point transformations between two coordinate systems on the projection library. Each thread that transforms
// through an object gets a projection context and transformation of its own, made at its first call.
#pragma once

#include "outside/uMRCSManager.h"

#include <QMutex>
#include <map>
#include <thread>

struct pj_ctx;
struct PJconsts;

class TMRPointTransformation : public TComObject, public IMRPointTransformation {
public:
    TMRPointTransformation(const TCoordSysDef &source, const TCoordSysDef &target);
    ~TMRPointTransformation() override;

    qint32 sourceID() override { return FSource.ID; }
    qint32 targetID() override { return FTarget.ID; }
    qint32 transform(double &h, double &v) override;
    qint32 transformPoints(double *h, double *v, qint32 count) override;

    // Statuses of transform besides 0.
    static constexpr qint32 StatusNoTransformation = 1; // the projection library refused the two systems
    static constexpr qint32 StatusOutside = 2;          // the point has no image in the target system

private:
    struct TThreadProj {
        pj_ctx *Context = nullptr;
        PJconsts *Proj = nullptr;
    };
    // The transformation of the calling thread; null when the library cannot make one.
    PJconsts *ThreadProj();

    TCoordSysDef FSource, FTarget;
    bool FIdentity;
    QMutex FLock;
    std::map<std::thread::id, TThreadProj> FPerThread;
};

// The text the projection library takes for a system (the EPSG:5514 of a negated system).
QString ProjDefinitionOf(const TCoordSysDef &def);
