#!/usr/bin/python3
"""VTK's particle path filter on the job bench_field calls ParticlePaths, for a side-by-side figure.

Run with the system Python that has VTK 9 (Debian's python3-vtk9), on a quiet machine:

    /usr/bin/python3 bench/peers/particle_path.py [--repeat N]

and compare its steps per second with bench_field's ParticlePaths/IntegrateLines/cores:1 (built by
`make bench`; run it alone with --benchmark_filter=ParticlePaths).

The job on both sides: the double gyre of bench/DoubleGyre.h (A = 0.1, epsilon = 0.25, omega = 2 pi / 10)
over [0, 2] x [0, 1], 1024 x 512 nodes, 50 frames at t = 0, 0.2, ..., 9.8; 10,000 particles seeded at
the centres of a 100 x 100 grid of cells over the domain, released at t = 0 and carried to t = 9.8
(49 frame intervals) with RK4. VTK's particle tracer takes two steps per frame interval (its
integration step is half the interval), 0.1 units of data time each; bench_field takes the same two
steps of half a frame (its RK4 stages sample at the step's time where VTK's sample at their own:
four samples a step on both sides). Steps are particles x RK4 steps actually taken, over the
filter's time alone: the frames are built before timing, and the time source hands the filter
shallow copies of them. The filter is told the mesh is static (it keeps each particle's cell) and
computes no vorticity, which bench_field does not compute either.

The filter runs on one thread: VTK's SMP tools are switched to their Sequential backend with one
thread, and the script checks that the process used no more CPU time than wall-clock time.
"""

import argparse
import math
import sys
import time

import numpy as np
import vtk
from vtkmodules.numpy_interface import dataset_adapter as dsa
from vtkmodules.util.vtkAlgorithm import VTKPythonAlgorithmBase

NX, NY, NT = 1024, 512, 50
TIME_EXTENT = 10.0
XMIN, YMIN, XMAX, YMAX = 0.0, 0.0, 2.0, 1.0
SEEDS_X, SEEDS_Y = 100, 100


def double_gyre_frames():
    """The 50 frames as vtkImageData with a 3-component float velocity (w = 0), as bench/DoubleGyre.h
    computes them: in double precision, then rounded to float."""
    a_amp, eps, omega = 0.1, 0.25, 2.0 * math.pi / 10.0
    x = XMIN + (XMAX - XMIN) * np.arange(NX, dtype=np.float64) / (NX - 1)
    y = YMIN + (YMAX - YMIN) * np.arange(NY, dtype=np.float64) / (NY - 1)
    sin_y, cos_y = np.sin(math.pi * y), np.cos(math.pi * y)
    frames, times = [], []
    for k in range(NT):
        t = TIME_EXTENT * k / NT
        a = eps * math.sin(omega * t)
        b = 1.0 - 2.0 * a
        f = a * x * x + b * x
        sin_f, cos_f, dfdx = np.sin(math.pi * f), np.cos(math.pi * f), 2.0 * a * x + b
        u = -math.pi * a_amp * np.outer(cos_y, sin_f)
        v = math.pi * a_amp * np.outer(sin_y, cos_f * dfdx)
        velocity = np.zeros((NY * NX, 3), dtype=np.float32)  # x fastest, as VTK's point order
        velocity[:, 0] = u.astype(np.float32).ravel()
        velocity[:, 1] = v.astype(np.float32).ravel()
        image = vtk.vtkImageData()
        image.SetDimensions(NX, NY, 1)
        image.SetOrigin(XMIN, YMIN, 0.0)
        image.SetSpacing((XMAX - XMIN) / (NX - 1), (YMAX - YMIN) / (NY - 1), 1.0)
        wrapped = dsa.WrapDataObject(image)
        wrapped.PointData.append(velocity, "velocity")
        image.GetPointData().SetActiveVectors("velocity")
        frames.append(image)
        times.append(t)
    return frames, times


class FrameSource(VTKPythonAlgorithmBase):
    """A time source over frames built beforehand: each request gets a shallow copy of its frame."""

    def __init__(self, frames, times):
        VTKPythonAlgorithmBase.__init__(self, nInputPorts=0, nOutputPorts=1, outputType="vtkImageData")
        self.frames, self.times = frames, times

    def RequestInformation(self, request, inInfo, outInfo):
        info = outInfo.GetInformationObject(0)
        sddp = vtk.vtkStreamingDemandDrivenPipeline
        info.Set(sddp.WHOLE_EXTENT(), 0, NX - 1, 0, NY - 1, 0, 0)
        info.Remove(sddp.TIME_STEPS())
        for t in self.times:
            info.Append(sddp.TIME_STEPS(), t)
        info.Set(sddp.TIME_RANGE(), [self.times[0], self.times[-1]], 2)
        return 1

    def RequestData(self, request, inInfo, outInfo):
        info = outInfo.GetInformationObject(0)
        sddp = vtk.vtkStreamingDemandDrivenPipeline
        t = info.Get(sddp.UPDATE_TIME_STEP()) if info.Has(sddp.UPDATE_TIME_STEP()) else self.times[0]
        k = min(range(len(self.times)), key=lambda i: abs(self.times[i] - t))
        output = vtk.vtkImageData.GetData(outInfo)
        output.ShallowCopy(self.frames[k])
        output.GetInformation().Set(vtk.vtkDataObject.DATA_TIME_STEP(), self.times[k])
        return 1


def seeds():
    points = vtk.vtkPoints()
    for j in range(SEEDS_Y):
        for i in range(SEEDS_X):
            x = XMIN + (XMAX - XMIN) * (i + 0.5) / SEEDS_X
            y = YMIN + (YMAX - YMIN) * (j + 0.5) / SEEDS_Y
            points.InsertNextPoint(x, y, 0.0)
    poly = vtk.vtkPolyData()
    poly.SetPoints(points)
    return poly


def run_once(frames, times, seed_points):
    source = FrameSource(frames, times)
    tracer = vtk.vtkParticlePathFilter()
    tracer.SetInputConnection(0, source.GetOutputPort())
    tracer.SetInputData(1, seed_points)
    tracer.SetIntegratorType(1)  # RUNGE_KUTTA4
    tracer.SetStartTime(times[0])
    tracer.SetTerminationTime(times[-1])
    tracer.SetStaticMesh(1)
    tracer.SetStaticSeeds(1)
    tracer.SetComputeVorticity(False)
    wall0, cpu0 = time.perf_counter(), time.process_time()
    tracer.Update()
    wall, cpu = time.perf_counter() - wall0, time.process_time() - cpu0
    paths = tracer.GetOutput()
    # One output point a frame reached; two RK4 steps between neighbouring points.
    points_per_path = [paths.GetCell(c).GetNumberOfPoints() for c in range(paths.GetNumberOfCells())]
    steps = 2 * sum(n - 1 for n in points_per_path if n > 0)
    return wall, cpu, steps, len(points_per_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3, help="runs; the fastest is reported (default 3)")
    args = parser.parse_args()

    vtk.vtkSMPTools.SetBackend("Sequential")
    vtk.vtkSMPTools.Initialize(1)
    frames, times = double_gyre_frames()
    seed_points = seeds()
    best = None
    for _ in range(max(1, args.repeat)):
        wall, cpu, steps, paths = run_once(frames, times, seed_points)
        if cpu > wall * 1.1 + 0.05:
            sys.exit(f"the filter used {cpu:.2f} s of CPU in {wall:.2f} s: more than one thread")
        print(f"run: {wall:.3f} s wall, {cpu:.3f} s CPU, {paths} paths, {steps} steps", file=sys.stderr)
        if best is None or wall < best[0]:
            best = (wall, steps, paths)
    wall, steps, paths = best
    print(f"vtkParticlePathFilter (VTK {vtk.vtkVersion.GetVTKVersion()}, SMP backend "
          f"{vtk.vtkSMPTools.GetBackend()}, 1 thread): {seed_points.GetNumberOfPoints()} "
          f"particles, {paths} paths, {steps} steps in {wall:.3f} s: {steps / wall / 1e6:.3f} M steps/s")


if __name__ == "__main__":
    main()
