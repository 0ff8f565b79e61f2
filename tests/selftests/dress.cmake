# The dressing: every dressed map still starts as a grey box with --nodress, and a capture of
# dressed w1 draws.
foreach(map hub w1 w2 w3 w4 w5 w6 w7 middleman)
  qz5_selftest(smoke_nodress_${map} "^SMOKE map=${map} .* state=idle$" --map=${map} --smoke --nodress)
endforeach()
qz5_capture(shot_w1_dressed "^SHOT saved " --map=w1 --shot=@OUT@ --frames=5)
