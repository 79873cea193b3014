; Brakka's commands and the state -1 that turns them into moves.
;
;   x              Stone Jab          standing light punch
;   y              Hammer Fall        standing overhead (guard it standing)
;   down + x       Shin Breaker       low sweep (guard it crouching), trips
;   x in the air   Dropping Elbow     air attack
;   fwd + y close  Boulder Slam       throw
;   D, DF, F, x    Boulder Toss       thrown rock (projectile)
;   D, DB, B, x    Stone Totem        a pillar rises in front (helper)
;   F, D, DF, y    Ram Rush           shoulder charge with an after-image
;   F, F / B, B    run / hop back
;   x + y          roll out of a fall

[Remap]
x = x
y = y
z = z
a = a
b = b
c = c
s = s

[Defaults]
command.time = 15
command.buffer.time = 1

;---------------------------------------------------------------------------
; Fall recovery (the engine recognises it on its own command list)
[Command]
name = "recovery"
command = x+y
time = 1

;---------------------------------------------------------------------------
; Special moves
[Command]
name = "QCF_x"
command = ~D, DF, F, x

[Command]
name = "QCB_x"
command = ~D, DB, B, x

[Command]
name = "DP_y"
command = ~F, D, DF, y

;---------------------------------------------------------------------------
; Dashes
[Command]
name = "FF"
command = F, F
time = 10

[Command]
name = "BB"
command = B, B
time = 10

;---------------------------------------------------------------------------
; Buttons
[Command]
name = "x"
command = x
time = 1
buffer.time = 3

[Command]
name = "y"
command = y
time = 1
buffer.time = 3

;---------------------------------------------------------------------------
; Held directions (the common states need these)
[Command]
name = "holdfwd"
command = /$F
time = 1

[Command]
name = "holdback"
command = /$B
time = 1

[Command]
name = "holdup"
command = /$U
time = 1

[Command]
name = "holddown"
command = /$D
time = 1

;===========================================================================
; State -1 runs every tick: the first controller whose triggers hold
; changes the state.
[Statedef -1]

[State -1, 1]
type = ChangeState
value = 1200
triggerall = command = "DP_y"
trigger1 = statetype != A && ctrl
trigger2 = stateno = 210 && movecontact

[State -1, 2]
type = ChangeState
value = 1000
triggerall = command = "QCF_x" && numprojid(1000) = 0
trigger1 = statetype != A && ctrl
trigger2 = (stateno = 200 || stateno = 400) && movecontact

[State -1, 3]
type = ChangeState
value = 1100
triggerall = command = "QCB_x" && numhelper(1100) = 0
trigger1 = statetype != A && ctrl

[State -1, 4]
type = ChangeState
value = 100
triggerall = command = "FF"
trigger1 = statetype = S && ctrl

[State -1, 5]
type = ChangeState
value = 105
triggerall = command = "BB"
trigger1 = statetype = S && ctrl

[State -1, 6]
type = ChangeState
value = 800
triggerall = command = "y" && command = "holdfwd"
triggerall = statetype = S && ctrl
trigger1 = p2bodydist x < 8 && p2statetype != A && p2statetype != L && p2movetype != H

[State -1, 7]
type = ChangeState
value = 210
triggerall = command = "y"
trigger1 = statetype = S && ctrl

[State -1, 8]
type = ChangeState
value = 400
triggerall = command = "x"
trigger1 = statetype = C && ctrl

[State -1, 9]
type = ChangeState
value = 200
triggerall = command = "x"
trigger1 = statetype = S && ctrl
trigger2 = stateno = 200 && time > 8 && movecontact

[State -1, 10]
type = ChangeState
value = 600
triggerall = command = "x"
trigger1 = statetype = A && ctrl
