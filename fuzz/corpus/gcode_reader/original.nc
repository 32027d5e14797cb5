( Toolpath File Produced by the Quennock Vantorel Program )
( Left Edge of Picture at X = 0mm )
( Picture is wrapped around 360degrees )
( Z Value of worksurface 4mm )
( Feedrate = 200mm/min )
( Max Depth of Cut = 0.5mm )
( Clearance Plane Z = 10mm )
( No tool diameter is assumed, use whatever ball nose cutter is suitable )
( ---------------------------------------------------------------------- )
( Header )

(XY Plane, Metric, Absolute distance mode, mm/min feedrate)
G17 G21 G90 G90.1 G94
(Tool 0, Spindle 1000 rpm)
T0 S1000
(Move to retract plane)
G0 Z10.0000
(Move to start position)
G0 X0 Y0 A0
(Half speed feed for first line as it's being plunged)
F100.00
G1 X0.0000 Z4.0000 A0.0000
G1 X0.6667 Z3.9545
G1 X1.3333 Z3.9091
G1 X2.0000 Z3.8636 A0.0000
F200.00
G1 X2.0000 Z3.6818 A120.0000
G1 X1.3333 Z3.7273
G1 X0.6667 Z3.7727
G1 X0.0000 Z3.8182 A120.0000
G1 X0.0000 Z3.6364 A240.0000
G1 X0.6667 Z3.5909
G1 X1.3333 Z3.5455
G1 X2.0000 Z3.5000 A240.0000
( End )
G0 Z10.0000
G0 A0 X0
M2
