#!/usr/bin/python3
# VTK's vtkStreamTracer on the stream-line job of bench_field, for a side-by-side figure.
#
# Run with the system Python, which has VTK 9 (python3-vtk9) and NumPy:
#     /usr/bin/python3 bench/peers/stream_tracer.py [--runs N]
# and compare its steps per second with the steps counters of bench_field's
# StreamLines/IntegrateLines/vector/cores:1 and .../scalar/cores:1
# (`build-bench/bench/bench_field --benchmark_filter=StreamLines`, after `make bench`).
#
# What it compares: frame 0 of the double gyre of bench/DoubleGyre.h (A = 0.1, epsilon = 0.25,
# omega = 2 pi / 10 over [0, 2] x [0, 1], 1024 x 512 nodes) as vtkImageData with a vector array,
# the same 10,000 seeds (cell centres of a 100 x 100 grid over the domain), classic RK4 with a fixed
# step of 0.1 cell lengths (initial, minimum and maximum step equal), at most 200 steps, forward
# only, as bench_field traces them, on one thread (the sequential SMP back end). Only the filter's
# Update is timed. Steps are points produced minus one seed point per line, as bench_field counts
# them; the points per second are printed as well.

import argparse
import os
import statistics
import sys
import time

# Chosen before VTK loads, so that its SMP tools start with one thread.
os.environ["VTK_SMP_BACKEND_IN_USE"] = "Sequential"
os.environ["VTK_SMP_MAX_THREADS"] = "1"

import numpy as np
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonCore import vtkPoints, vtkSMPTools
from vtkmodules.vtkCommonDataModel import vtkImageData, vtkPolyData
from vtkmodules.vtkFiltersFlowPaths import vtkStreamTracer

NX, NY = 1024, 512
XMIN, YMIN, XMAX, YMAX = 0.0, 0.0, 2.0, 1.0
SEEDS_X, SEEDS_Y = 100, 100
STEPS = 200
STEP = 0.1


def double_gyre_frame0():
    """u, v of frame 0 (t = 0), computed as bench/DoubleGyre.h does: in double, stored as float."""
    a_amp, eps = 0.1, 0.25
    t = 0.0
    a = eps * np.sin(2.0 * np.pi / 10.0 * t)
    b = 1.0 - 2.0 * a
    x = XMIN + (XMAX - XMIN) * np.arange(NX, dtype=np.float64) / (NX - 1)
    y = YMIN + (YMAX - YMIN) * np.arange(NY, dtype=np.float64) / (NY - 1)
    f = a * x * x + b * x
    sin_f, cos_f, dfdx = np.sin(np.pi * f), np.cos(np.pi * f), 2.0 * a * x + b
    sin_y, cos_y = np.sin(np.pi * y), np.cos(np.pi * y)
    u = -np.pi * a_amp * sin_f[None, :] * cos_y[:, None]
    v = np.pi * a_amp * cos_f[None, :] * sin_y[:, None] * dfdx[None, :]
    return u.astype(np.float32), v.astype(np.float32)


def make_image():
    u, v = double_gyre_frame0()
    vectors = np.zeros((NX * NY, 3), dtype=np.float32)  # x fastest, as VTK orders points
    vectors[:, 0] = u.ravel()
    vectors[:, 1] = v.ravel()
    array = numpy_support.numpy_to_vtk(vectors, deep=True)
    array.SetName("velocity")
    image = vtkImageData()
    image.SetDimensions(NX, NY, 1)
    image.SetOrigin(XMIN, YMIN, 0.0)
    image.SetSpacing((XMAX - XMIN) / (NX - 1), (YMAX - YMIN) / (NY - 1), 1.0)
    image.GetPointData().SetVectors(array)
    return image


def make_seeds():
    points = vtkPoints()
    points.SetDataTypeToFloat()
    for j in range(SEEDS_Y):
        for i in range(SEEDS_X):
            x = XMIN + (XMAX - XMIN) * (i + 0.5) / SEEDS_X
            y = YMIN + (YMAX - YMIN) * (j + 0.5) / SEEDS_Y
            points.InsertNextPoint(x, y, 0.0)
    seeds = vtkPolyData()
    seeds.SetPoints(points)
    return seeds


def make_tracer(image, seeds):
    tracer = vtkStreamTracer()
    tracer.SetInputData(image)
    tracer.SetSourceData(seeds)
    tracer.SetInputArrayToProcess(0, 0, 0, 0, "velocity")
    tracer.SetIntegratorTypeToRungeKutta4()
    tracer.SetIntegrationStepUnit(vtkStreamTracer.CELL_LENGTH_UNIT)
    tracer.SetInitialIntegrationStep(STEP)
    tracer.SetMinimumIntegrationStep(STEP)
    tracer.SetMaximumIntegrationStep(STEP)
    tracer.SetMaximumNumberOfSteps(STEPS)
    tracer.SetMaximumPropagation(1e30)  # the step count alone ends a line inside the domain
    tracer.SetIntegrationDirectionToForward()
    tracer.SetComputeVorticity(False)
    return tracer


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=5, help="timed runs (the median is reported)")
    args = parser.parse_args()

    vtkSMPTools.SetBackend("Sequential")
    vtkSMPTools.Initialize(1)
    image, seeds = make_image(), make_seeds()

    times = []
    points = lines = 0
    for _ in range(args.runs):
        tracer = make_tracer(image, seeds)
        start = time.perf_counter()
        tracer.Update()
        times.append(time.perf_counter() - start)
        out = tracer.GetOutput()
        points, lines = out.GetNumberOfPoints(), out.GetNumberOfLines()
    median = statistics.median(times)
    steps = points - lines
    print(f"vtkStreamTracer {vtk_version()}, SMP back end {vtkSMPTools.GetBackend()}, "
          f"{vtkSMPTools.GetEstimatedNumberOfThreads()} thread(s)")
    print(f"{lines} lines, {points} points, {steps} steps a run; "
          f"Update median {median * 1e3:.1f} ms of {args.runs} (min {min(times) * 1e3:.1f} ms)")
    print(f"steps per second: {steps / median / 1e6:.3f} M/s (points per second: {points / median / 1e6:.3f} M/s)")
    return 0


def vtk_version():
    from vtkmodules.vtkCommonCore import vtkVersion
    return vtkVersion.GetVTKVersion()


if __name__ == "__main__":
    sys.exit(main())
