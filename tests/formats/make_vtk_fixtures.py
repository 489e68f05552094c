#!/usr/bin/python3
"""Writes the VTK fixtures of tests/formats/data/vtk with VTK's own writers (python3-vtk9).

Run once by hand; the files are committed and neither the build nor the tests run this script.
Every fixture holds a 7 x 5 grid with u = i + j / 2 - 5 / 4 + k and v = i j / 8 - j + 2 - k / 2
(k the frame of a series, 0 otherwise), multiples of 1/8 that every type holds exactly; the integer
fixtures hold u = i - 3 + 10 j and v = 2 i - j. The .pvd collections are written as text: VTK has
no writer for them.
"""

import os

import numpy as np
import vtk
from vtk.util import numpy_support

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "vtk")
NX, NY = 7, 5
ORIGIN = (0.5, -1.0, 0.0)
SPACING = (0.25, 0.5, 1.0)


def velocity(k=0, nz=1, integer=False):
    j, i = np.meshgrid(np.arange(NY, dtype=np.float64), np.arange(NX, dtype=np.float64), indexing="ij")
    if integer:
        u, v = i - 3 + 10 * j, 2 * i - j
    else:
        u, v = i + j / 2 - 1.25 + k, i * j / 8 - j + 2 - k / 2
    uv = np.stack([u, v], axis=-1).reshape(-1, 2)
    return np.tile(uv, (nz, 1))


def array(values, name, dtype, components):
    data = np.zeros((values.shape[0], components), dtype=dtype)
    data[:, : values.shape[1]] = values[:, :components]
    result = numpy_support.numpy_to_vtk(data, deep=True)
    result.SetName(name)
    return result


def image(nz=1, extent=None):
    img = vtk.vtkImageData()
    if extent is None:
        img.SetDimensions(NX, NY, nz)
    else:
        img.SetExtent(*extent)
    img.SetOrigin(*ORIGIN)
    img.SetSpacing(*SPACING)
    return img


def write_vti(name, img, mode, compressor="none", header="UInt32", order="little", block=None):
    w = vtk.vtkXMLImageDataWriter()
    w.SetInputData(img)
    w.SetFileName(os.path.join(OUT, name))
    if compressor == "zlib":
        w.SetCompressorTypeToZLib()
    else:
        w.SetCompressorTypeToNone()
    if block is not None:
        w.SetBlockSize(block)
    w.SetHeaderTypeToUInt64() if header == "UInt64" else w.SetHeaderTypeToUInt32()
    w.SetByteOrderToBigEndian() if order == "big" else w.SetByteOrderToLittleEndian()
    if mode == "ascii":
        w.SetDataModeToAscii()
    elif mode == "binary":
        w.SetDataModeToBinary()
    else:
        w.SetDataModeToAppended()
        w.SetEncodeAppendedData(mode == "appended-base64")
    assert w.Write() == 1, name


def vectors_image(dtype, components, k=0, integer=False, nz=1, extent=None):
    img = image(nz, extent)
    values = array(velocity(k, nz, integer), "velocity", dtype, components)
    # VTK takes only 3-component arrays as the Vectors attribute: 2 components go in as a plain array.
    if components == 3:
        img.GetPointData().SetVectors(values)
    else:
        img.GetPointData().AddArray(values)
    return img


def write_legacy(name, img, binary):
    w = vtk.vtkStructuredPointsWriter()
    w.SetInputData(img)
    w.SetFileName(os.path.join(OUT, name))
    w.SetFileTypeToBinary() if binary else w.SetFileTypeToASCII()
    assert w.Write() == 1, name


def main():
    os.makedirs(OUT, exist_ok=True)
    # One per encoding, byte order, header type and value type.
    write_vti("ascii.vti", vectors_image(np.float32, 2), "ascii")
    write_vti("binary.vti", vectors_image(np.float32, 2), "binary", header="UInt64")
    write_vti("appended_raw.vti", vectors_image(np.float32, 3), "appended-raw")
    write_vti("appended_base64.vti", vectors_image(np.float32, 2), "appended-base64", header="UInt64")
    write_vti("zlib_binary.vti", vectors_image(np.float32, 3), "binary", "zlib", block=64)
    write_vti("zlib_appended_raw.vti", vectors_image(np.float64, 2), "appended-raw", "zlib", "UInt64", block=128)
    write_vti("zlib_appended_base64.vti", vectors_image(np.float32, 2), "appended-base64", "zlib", block=40)
    write_vti("float64.vti", vectors_image(np.float64, 3), "binary")
    write_vti("bigendian_raw.vti", vectors_image(np.float32, 3), "appended-raw", header="UInt64", order="big")
    write_vti("bigendian_zlib.vti", vectors_image(np.float64, 2), "binary", "zlib", order="big", block=96)
    write_vti("int16.vti", vectors_image(np.int16, 2, integer=True), "binary")
    write_vti("int32_bigendian.vti", vectors_image(np.int32, 3, integer=True), "appended-raw", order="big")
    write_vti("extent_offset.vti", vectors_image(np.float32, 2, extent=(2, 8, 1, 5, 0, 0)), "appended-raw")

    # The vector array among others: named by the Vectors attribute, or the only one of 2-3 components.
    img = image()
    img.GetPointData().AddArray(array(velocity() * 3, "other", np.float32, 3))
    img.GetPointData().SetVectors(array(velocity(), "velocity", np.float32, 3))
    img.GetPointData().SetScalars(array(velocity()[:, :1], "pressure", np.float32, 1))
    write_vti("named_vectors.vti", img, "appended-raw")
    img = image()
    img.GetPointData().AddArray(array(velocity()[:, :1], "pressure", np.float64, 1))
    img.GetPointData().AddArray(array(velocity(), "flow", np.float32, 2))
    write_vti("only_vector_array.vti", img, "ascii")
    img = image()
    img.GetPointData().AddArray(array(velocity(), "first", np.float32, 3))
    img.GetPointData().AddArray(array(velocity(), "second", np.float32, 2))
    write_vti("two_vector_arrays.vti", img, "binary")

    # Nodes without a value: (1, 0), (6, 4) and (3, 2).
    values = velocity()
    for i, j in ((1, 0), (6, 4), (3, 2)):
        values[i + NX * j, (i + j) % 2] = np.nan
    img = image()
    img.GetPointData().AddArray(array(values, "velocity", np.float32, 2))
    write_vti("nan_nodes.vti", img, "binary")

    # Refused: a volume, and a third component that is not zero at node (4, 3).
    write_vti("volume.vti", vectors_image(np.float32, 3, nz=3), "appended-raw")
    data = np.zeros((NX * NY, 3), dtype=np.float32)
    data[:, :2] = velocity()
    data[4 + NX * 3, 2] = 0.75
    img = image()
    arr = numpy_support.numpy_to_vtk(data, deep=True)
    arr.SetName("velocity")
    img.GetPointData().SetVectors(arr)
    write_vti("nonzero_w.vti", img, "binary")

    # A series of three frames at uneven times, listed out of order, and one whose grid changes.
    for k in range(3):
        write_vti("series_%d.vti" % k, vectors_image(np.float32, 3, k=k), "appended-raw", "zlib")
    with open(os.path.join(OUT, "series.pvd"), "w") as f:
        f.write('<?xml version="1.0"?>\n'
                '<VTKFile type="Collection" version="0.1" byte_order="LittleEndian">\n'
                '  <Collection>\n'
                '    <DataSet timestep="0.5" group="" part="0" file="series_1.vti"/>\n'
                '    <DataSet timestep="0" group="" part="0" file="series_0.vti"/>\n'
                '    <DataSet timestep="1.25" group="" part="0" file="series_2.vti"/>\n'
                '  </Collection>\n'
                '</VTKFile>\n')
    with open(os.path.join(OUT, "series_other_grid.pvd"), "w") as f:
        f.write('<?xml version="1.0"?>\n'
                '<VTKFile type="Collection" version="0.1" byte_order="LittleEndian">\n'
                '  <Collection>\n'
                '    <DataSet timestep="0" part="0" file="series_0.vti"/>\n'
                '    <DataSet timestep="1" part="0" file="extent_offset.vti"/>\n'
                '  </Collection>\n'
                '</VTKFile>\n')

    # Legacy structured points: vectors in ASCII and BINARY, a field array after scalars, a volume.
    write_legacy("legacy_ascii.vtk", vectors_image(np.float32, 3), False)
    write_legacy("legacy_binary.vtk", vectors_image(np.float64, 3), True)
    img = image()
    img.GetPointData().SetScalars(array(velocity()[:, :1], "pressure", np.float32, 1))
    img.GetPointData().AddArray(array(velocity()[:, 1:], "speed", np.float64, 1))
    img.GetPointData().AddArray(array(velocity(), "velocity", np.float32, 2))
    write_legacy("legacy_field_binary.vtk", img, True)
    write_legacy("legacy_field_ascii.vtk", img, False)
    write_legacy("legacy_volume.vtk", vectors_image(np.float32, 3, nz=3), False)


if __name__ == "__main__":
    main()
